# Run by ctest: cmake -DDEV=<sorvane-dev> -DWORK=<scratch folder> -P this file.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/b ${WORK}/two)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${out}${err}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

# Relative and absolute paths alike.
run(${DEV} lwo-make cube-planar-z LWOB b/cube.lwo)
run(${DEV} lwo-make cube-planar-z LWO2 ${WORK}/two/cube.lwo)
run(${DEV} lwo b/cube.lwo b.png)
if(NOT last_out MATCHES "8 points, 6 polygons, 1 surfaces, 1 of 1 texture slots loaded")
  message(FATAL_ERROR "unexpected summary: ${last_out}")
endif()
run(${DEV} lwo ${WORK}/two/cube.lwo ${WORK}/two.png)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/b.png ${WORK}/two.png RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the LWOB and LWO2 cubes render differently")
endif()
file(SIZE ${WORK}/b.png size)
if(size LESS 2000)
  message(FATAL_ERROR "the picture looks empty (${size} bytes)")
endif()

execute_process(COMMAND ${DEV} lwo missing/none.lwo x.png WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 1 OR NOT err MATCHES "cannot open missing/none.lwo")
  message(FATAL_ERROR "a missing object: exit ${rc}, '${err}'")
endif()
execute_process(COMMAND ${DEV} lwo-make no-such-model LWOB x.lwo WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 2 OR NOT err MATCHES "unknown model 'no-such-model'")
  message(FATAL_ERROR "an unknown model: exit ${rc}, '${err}'")
endif()

# --stage: the object through a 3D stage and a model decor; a missing file
# shows the "Load Error" box of the model decor.
run(${DEV} lwo b/cube.lwo stage.png --stage)
if(NOT last_out MATCHES "8 points, [1-9][0-9]* polygons drawn through a 3D stage")
  message(FATAL_ERROR "unexpected stage summary: ${last_out}")
endif()
file(SIZE ${WORK}/stage.png size)
if(size LESS 2000)
  message(FATAL_ERROR "the stage picture looks empty (${size} bytes)")
endif()
execute_process(COMMAND ${DEV} lwo missing.lwo out.png --stage WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "Sorvane - Load Error\\|" OR NOT out MATCHES "20160-62"
   OR NOT err MATCHES "cannot open missing.lwo")
  message(FATAL_ERROR "a missing object on a stage: exit ${rc}, '${out}' '${err}'")
endif()

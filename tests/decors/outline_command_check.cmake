# Run by ctest: cmake -DDEV=<sorvane-dev> -DWORK=<scratch folder> -P this file.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/sub)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${out}${err}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

function(expect text)
  string(FIND "${last_out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected '${text}' in:\n${last_out}")
  endif()
endfunction()

# The worked examples: Vivide 100 x 50, thickness 4, plain and adaptive under
# a parent scaled by 2. Relative and absolute output paths alike.
run(${DEV} outline Vivide 100 50 4 FFFFFFFF sub/vivide.png)
expect("Top          108 x 4 at (-4, -4)")
expect("Bottom       108 x 4 at (-4, 50)")
expect("Left         4 x 50 at (-4, 0)")
expect("Right        4 x 50 at (100, 0)")
expect("4 pieces; the rectangle's corner at (6, 6) of the 112 x 62 picture")
run(${DEV} outline --adaptive --scale 2 Vivide 100 50 4 FFFFFFFF ${WORK}/adaptive.png)
expect("Top          208 x 4 at (-4, -4)")
expect("Right        4 x 100 at (200, 0)")
run(${DEV} outline --part Left,Top Flicker 60 30 5 C0FF8000 sub/flicker.png)
expect("Left ")
expect("TopLeft ")
expect("3 pieces")
foreach(f sub/vivide.png adaptive.png sub/flicker.png)
  if(NOT EXISTS ${WORK}/${f})
    message(FATAL_ERROR "${f} was not written")
  endif()
endforeach()

# Failures in words.
execute_process(COMMAND ${DEV} outline vivide 100 50 4 FFFFFFFF x.png WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 2 OR NOT err MATCHES "unknown style 'vivide'")
  message(FATAL_ERROR "an unknown style: exit ${rc}, '${err}'")
endif()
execute_process(COMMAND ${DEV} outline Fade 100 50 4 FFFFFFFF missing/dir/x.png WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 1 OR NOT err MATCHES "cannot write .*missing/dir/x.png")
  message(FATAL_ERROR "an unwritable output: exit ${rc}, '${err}'")
endif()
execute_process(COMMAND ${DEV} outline --part Middle Flicker 10 10 2 FFFFFF x.png WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--part needs side names")
  message(FATAL_ERROR "an unknown side: exit ${rc}, '${err}'")
endif()

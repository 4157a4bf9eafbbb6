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

# Relative and absolute outputs; the tail, rim and a parameter.
run(${DEV} balloon Rectangle 200 100 7 sub/rect.png)
expect("Rectangle (kind 9, class 2) 200 x 100, seed 7")
expect("bounds (18, 18, 182, 82), draws 0 + 0")
run(${DEV} balloon --tail 90 --rim Fade --region ${WORK}/region.png Rectangle 200 100 7 ${WORK}/fade.png)
expect("tail 90")
expect("bounds (10, 0, 190, 90)")
run(${DEV} balloon --param vertex=0 Star 100 100 1 sub/star.png)
expect("region none, bounds (0, 0, 100, 100)")
run(${DEV} balloon --param corner=0 RoundRect 100 100 1 sub/rr.png)
set(rr "${last_out}")
run(${DEV} balloon Rectangle 100 100 1 sub/r.png)
string(REGEX MATCH "region hash [0-9a-f]+" a "${rr}")
string(REGEX MATCH "region hash [0-9a-f]+" b "${last_out}")
if(NOT a STREQUAL b)
  message(FATAL_ERROR "RoundRect with corner 0 differs from Rectangle: ${a} / ${b}")
endif()
foreach(f sub/rect.png fade.png region.png sub/star.png)
  if(NOT EXISTS ${WORK}/${f})
    message(FATAL_ERROR "${f} was not written")
  endif()
endforeach()

# Failures in words.
foreach(case "ellipse 100 100 1 x.png|unknown shape 'ellipse'"
             "Ellipse 0 100 1 x.png|the size must be"
             "--rim Glow Ellipse 100 100 1 x.png|unknown rim style 'Glow'"
             "--body 12 Ellipse 100 100 1 x.png|--body needs a colour"
             "--param vertex Star 100 100 1 x.png|--param needs name=value")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 argline)
  list(GET parts 1 message)
  separate_arguments(argv UNIX_COMMAND "${argline}")
  execute_process(COMMAND ${DEV} balloon ${argv} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "${message}")
    message(FATAL_ERROR "${argline}: exit ${rc}, '${err}'")
  endif()
endforeach()
execute_process(COMMAND ${DEV} balloon Ellipse 100 100 1 missing/dir/x.png WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 1 OR NOT err MATCHES "cannot write .*missing/dir/x.png")
  message(FATAL_ERROR "an unwritable output: exit ${rc}, '${err}'")
endif()
# A parameter of a kind the shape does not take ("rate" is a percent) stops
# the build with the game's box: exit 1 with the box on standard error, no
# picture and no abort.
execute_process(COMMAND ${DEV} balloon --param rate=50 NumbEllipse 100 80 1 wrong.png WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 1 OR NOT err MATCHES "box [^\n]*\\|" OR NOT err MATCHES "NumbEllipse could not be built"
   OR EXISTS ${WORK}/wrong.png)
  message(FATAL_ERROR "a parameter of the wrong kind: exit ${rc}, '${err}'")
endif()
run(${DEV} balloon --param rate=50% NumbEllipse 100 80 1 right.png)
expect("NumbEllipse (kind 31")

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

# The picture holds each piece's pixels as built, read back by ImageMagick
# when it is installed. Fade 10 x 10, thickness 4, colour FF40C080: the left
# piece's columns at distance d = 1, 2, 3 from its outer edge carry alpha
# trunc((1 - cos(d * (pi/2) / 4)) * 255) = 19, 74, 157 and the colour's own
# RGB; d = 0 is transparent. The picture's column 2 is the piece's outer edge
# (the rectangle's corner at (6, 6)).
find_program(MAGICK_CONVERT convert)
if(MAGICK_CONVERT)
  run(${DEV} outline Fade 10 10 4 FF40C080 fade.png)
  execute_process(COMMAND ${MAGICK_CONVERT} ${WORK}/fade.png -crop 4x1+2+8 -depth 8 txt:-
                  OUTPUT_VARIABLE pixels RESULT_VARIABLE rc)
  foreach(want "0,0: (0,0,0,0)" "1,0: (64,192,128,19)" "2,0: (64,192,128,74)" "3,0: (64,192,128,157)")
    string(FIND "${pixels}" "${want}" at)
    if(rc OR at EQUAL -1)
      message(FATAL_ERROR "the left piece of Fade: expected '${want}' in\n${pixels}")
    endif()
  endforeach()
  # Under a scale of 2 a half-transparent Vivide band keeps its alpha.
  run(${DEV} outline --scale 2 Vivide 10 10 2 80FFFFFF vivide2.png)
  execute_process(COMMAND ${MAGICK_CONVERT} ${WORK}/vivide2.png -crop 1x1+3+10 -depth 8 txt:-
                  OUTPUT_VARIABLE pixels RESULT_VARIABLE rc)
  string(FIND "${pixels}" "0,0: (255,255,255,128)" at)
  if(rc OR at EQUAL -1)
    message(FATAL_ERROR "the scaled Vivide band: expected (255,255,255,128) in\n${pixels}")
  endif()
endif()

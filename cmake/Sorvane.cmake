# Shared build settings for every Sorvane target.

# Areas, lowest first. An area folder takes part once it has a CMakeLists.txt.
set(SORVANE_AREAS
  platform core graphics sound script/values script/vm decor app/settings app commands
  text decors render3d gamedata/settings gamedata/base scenario game tools/filecheck tools/settings tools/dev)

# The engine's libraries: static (a program holds what it uses, nothing to
# install beside it), or shared in the test build, where some 270 test
# programs would otherwise each hold most of the engine. Shared, they are
# collected in <build>/lib, and an installed program of that build finds
# them there (such a game folder is for the machine that built it).
if(SORVANE_SHARED_LIBS)
  set(SORVANE_LIBRARY_TYPE SHARED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  set(CMAKE_INSTALL_RPATH ${CMAKE_BINARY_DIR}/lib)
else()
  set(SORVANE_LIBRARY_TYPE STATIC)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(SORVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# g++ 12 reports -Wrestrict on std::string concatenation and assign when it
# inlines them at -O3 (a known false positive of that compiler version).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SORVANE_WARNINGS -Wno-restrict)
endif()

# The libFuzzer build: every library the targets link is instrumented for
# coverage (not only the target's own file) and checked by the sanitizers.
# Undefined behaviour stops the run, as in the test build: by default UBSan
# only prints and goes on, and libFuzzer would neither stop nor keep the
# input that caused it.
if(SORVANE_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(SORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Engine code keeps its strings in Shift-JIS (CP932): narrow literals are
# converted at compile time. The platform layer and benchmarks compile
# without this flag.
# clang has no -fexec-charset other than UTF-8: its builds (the libFuzzer
# targets) keep UTF-8 literals, which only changes the bytes of messages.
function(sorvane_engine_flags target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE ${SORVANE_WARNINGS})
  else()
    target_compile_options(${target} PRIVATE ${SORVANE_WARNINGS}
      -finput-charset=UTF-8 -fexec-charset=CP932)
  endif()
endfunction()

function(sorvane_plain_flags target)
  target_compile_options(${target} PRIVATE ${SORVANE_WARNINGS} -finput-charset=UTF-8)
endfunction()

# The test programs' own code (cases, fixtures, helpers) is compiled without
# optimisation: the engine's libraries they exercise keep the build's own
# (and, in the test build, the sanitizers), and the tests build in about half
# the time.
function(sorvane_test_code_flags target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# Unity builds (SORVANE_UNITY, on in the test presets, off in the release
# preset the game and the benchmarks are built with): a library's files are
# compiled a few at a time, each group as one translation unit, so that the
# headers they share are read, and their inline code compiled, once per
# group instead of once per file: a cold sanitizer build of the libraries
# takes about two thirds of the processor time it took file by file.
# A group holds up to SORVANE_UNITY_GROUP_SIZE files of one folder, in name
# order (a file added to a folder regroups that folder only). A file is
# compiled by itself when joining others could change what it or they mean:
# it sets preprocessor state (#pragma, #define) or opens a namespace to the
# rest of the file (`using namespace` at file scope), or it is named in
# SORVANE_UNITY_ALONE (relative to src/; files whose file-local names clash
# with a neighbour's). With -DSORVANE_UNITY=OFF every file is compiled by
# itself, as the release preset does.
option(SORVANE_UNITY "Compile the engine's libraries in groups of files (unity build)" OFF)
set(SORVANE_UNITY_GROUP_SIZE 12 CACHE STRING "Files of one folder compiled together in a unity build")
set(SORVANE_UNITY_ALONE
  commands/ImageEffects.cpp
  commands/Movers.cpp
  commands/SoundCommands.cpp
  commands/SubStageOperations.cpp
  commands/Transitions.cpp
  core/String.cpp
  decor/DecorFrame.cpp
  decor/FocusKeyHandler.cpp
  decors/balloon/BalloonRegion.cpp
  decors/balloon/BalloonShapesIV.cpp
  game/episode/EpisodeRunner.cpp
  game/episode/SceneArgs.cpp
  game/gallery/GalleryScreen.cpp
  game/saveload/SaveLoadScreen.cpp
  gamedata/base/GameData.cpp
  gamedata/base/ScriptScreen.cpp
  gamedata/base/SystemTableReaders.cpp
  gamedata/base/SystemTables.cpp
  graphics/ImageTga.cpp
  graphics/polygon/QuadOperationKernels.cpp
  graphics/polygon/QuadSampling.cpp
  scenario/AdventureScreen.cpp
  scenario/nodes/PictureNodes.cpp
  script/values/CommandValue.cpp
  script/values/Containers.cpp
  script/values/ExprNodes.cpp
  script/values/ExpressionParser.cpp
  script/values/LiteralParser.cpp
  script/values/NumberFormat.cpp
  script/values/Operators.cpp
  script/vm/ScalarCalls.cpp
  script/vm/ScriptNodes.cpp
  script/vm/compiler/CompilerDeclarations.cpp
  script/vm/compiler/CompilerDefinitions.cpp
  script/vm/compiler/CompilerParams.cpp
  script/vm/compiler/CompilerStatements.cpp
  script/vm/compiler/ScriptCompiler.cpp
  script/vm/compiler/StatementsCalls.cpp
  script/vm/compiler/StatementsControl.cpp
  script/vm/compiler/StatementsSelect.cpp
  script/vm/compiler/StatementsWaits.cpp
  text/RasterFont.cpp
  text/TextDecor.cpp
  )

function(sorvane_unity target)
  if(NOT SORVANE_UNITY)
    return()
  endif()
  set(srcs ${ARGN})
  list(SORT srcs)
  set(keys "")
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${src})
    file(READ ${src} text)
    if(rel IN_LIST SORVANE_UNITY_ALONE
       OR text MATCHES "(^|\n)[ \t]*#[ \t]*(pragma|define)[ \t]"
       OR text MATCHES "(^|\n)using namespace ")
      continue()
    endif()
    get_filename_component(folder ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR group "${count_${key}} / ${SORVANE_UNITY_GROUP_SIZE}")
    math(EXPR count_${key} "${count_${key}} + 1")
    if(NOT "${key}_${group}" IN_LIST keys)
      list(APPEND keys "${key}_${group}")
      set(files_${key}_${group} "")
    endif()
    list(APPEND files_${key}_${group} ${src})
    string(APPEND text_${key}_${group} "#include \"${rel}\"\n")
  endforeach()
  # The group files include the sources by their names below src/ (found
  # through the include path), so that they read the same in every clone
  # and the compiler cache serves a clone in another folder.
  foreach(k IN LISTS keys)
    list(LENGTH files_${k} n)
    if(n LESS 2)
      continue()
    endif()
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${k}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "// ${n} files compiled as one unit (SORVANE_UNITY).\n${text_${k}}")
    set_source_files_properties(${files_${k}} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${unit})
  endforeach()
endfunction()

# sorvane_area_library(<name> <folder> [LINK libs...])
# One static library from every .cpp directly in <folder> and its
# subfolders, excluding subfolders listed in EXCLUDE.
function(sorvane_area_library name)
  cmake_parse_arguments(ARG "PLAIN" "" "LINK;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(ARG_LINK)
      target_link_libraries(${name} INTERFACE ${ARG_LINK})
    endif()
    return()
  endif()
  add_library(${name} ${SORVANE_LIBRARY_TYPE} ${srcs})
  sorvane_unity(${name} ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PLAIN)
    sorvane_plain_flags(${name})
  else()
    sorvane_engine_flags(${name})
  endif()
endfunction()

# sorvane_area_tests(<area> LINK libs... [PLAIN] [EXCLUDE folders...])
# One test program per .cpp file in the current folder (recursively, but not
# in the subfolders listed in EXCLUDE, which have tests of their own), each
# discovered by ctest.
function(sorvane_area_tests area)
  cmake_parse_arguments(ARG "PLAIN" "" "LINK;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  # A subfolder with a CMakeLists.txt of its own is an area of its own
  # (tests/app/settings below tests/app): its files are not this area's.
  file(GLOB_RECURSE sublists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sublist IN LISTS sublists)
    get_filename_component(subdir ${sublist} DIRECTORY)
    string(LENGTH "${subdir}/" sublength)
    foreach(kind tests helpers)
      set(kept "")
      foreach(f IN LISTS ${kind})
        string(SUBSTRING "${f}" 0 ${sublength} head)
        if(NOT head STREQUAL "${subdir}/")
          list(APPEND kept ${f})
        endif()
      endforeach()
      set(${kind} ${kept})
    endforeach()
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
    list(FILTER helpers EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  string(REPLACE "/" "_" areaname ${area})
  # The area's helpers are compiled once, into an object library every test
  # program of the area links (the same objects as before, built once
  # instead of once per program).
  set(support "")
  if(helpers)
    set(support ${areaname}_test_helpers)
    add_library(${support} OBJECT ${helpers})
    target_include_directories(${support} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${support} PRIVATE ${ARG_LINK} sorvane_testmain GTest::gtest GTest::gmock)
    if(ARG_PLAIN)
      sorvane_plain_flags(${support})
    else()
      sorvane_engine_flags(${support})
    endif()
    sorvane_test_code_flags(${support})
  endif()
  foreach(t IN LISTS tests)
    get_filename_component(stem ${t} NAME_WE)
    set(exe ${areaname}_${stem})
    add_executable(${exe} ${t})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_LINK} ${support} sorvane_testmain GTest::gtest GTest::gmock)
    if(ARG_PLAIN)
      sorvane_plain_flags(${exe})
      target_precompile_headers(${exe} REUSE_FROM sorvane_test_pch_plain)
    else()
      sorvane_engine_flags(${exe})
      target_precompile_headers(${exe} REUSE_FROM sorvane_test_pch_engine)
    endif()
    sorvane_test_code_flags(${exe})
    # The shared test main sets the rest of the environment
    # (QT_QPA_PLATFORM, SORVANE_TEST_TMP, SORVANE_BUILD_DIR).
    sorvane_test_program(${exe} ENVIRONMENT "SORVANE_PLATFORM=headless")
  endforeach()
endfunction()

# sorvane_test_program(<exe> [ENVIRONMENT env])
# One ctest test per test program, named after it, that runs every case of
# the program in one process. A test process costs about half a second of
# start-up and exit under the sanitizers (loading the engine's libraries,
# the leak check), which with one process per case was a quarter of the
# suite's time. One case or suite of a program, by gtest's own filter:
#   GTEST_FILTER='PathAlgebra.*' ctest --preset test -R '^core_path_test$'
# The output of a failed program names each failed case.
function(sorvane_test_program exe)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "" ${ARGN})
  add_test(NAME ${exe} COMMAND ${exe})
  set_tests_properties(${exe} PROPERTIES TIMEOUT 1800)
  list(FIND SORVANE_TEST_PROGRAM_COSTS ${exe} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET SORVANE_TEST_PROGRAM_COSTS ${at} cost)
    set_tests_properties(${exe} PROPERTIES COST ${cost})
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# sorvane_fuzz_target(<name> SOURCES files... LINK libs...)
# With clang: a libFuzzer program. Otherwise: the same entry point behind a
# replay driver that runs a fixed set of generated inputs (and any files
# named on its command line); it is registered as a test.
function(sorvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  sorvane_engine_flags(${name})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(SORVANE_TESTS)
      add_test(NAME fuzz_${name} COMMAND ${name})
      set_tests_properties(fuzz_${name} PROPERTIES ENVIRONMENT "SORVANE_PLATFORM=headless" TIMEOUT 600)
    endif()
  endif()
endfunction()

# Configures the project with extra strategies and checks that each gets its
# vacuum-<name> and vacuum-eval-<name>, that a strategy's object that the
# room program's check refuses is never linked into a room program, and
# that a file whose name a shipped strategy has already taken is refused. Run as
#   cmake -DSOURCE=<project> -P extra_strategies.cmake
# It works in a temporary folder of its own, removed however it ends.
include("${CMAKE_CURRENT_LIST_DIR}/scratch.cmake")

file(MAKE_DIRECTORY "${WORK}/authors")
foreach(name alice bob coverage)
  configure_file("${SOURCE}/src/sweep.cpp" "${WORK}/authors/${name}.cpp" COPYONLY)
endforeach()
file(READ "${SOURCE}/src/sweep.cpp" placeholder)
file(WRITE "${WORK}/authors/sly.cpp" "${placeholder}\nint time = 1;\n")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -DBUILD_TESTING=OFF
          "-DVACUUM_EXTRA_STRATEGIES=${WORK}/authors/alice.cpp;${WORK}/authors/bob.cpp;${WORK}/authors/sly.cpp"
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT configured EQUAL 0)
  fail("configuring with extra strategies failed: ${errors}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target help
                OUTPUT_VARIABLE targets)
foreach(target vacuum-alice vacuum-room-alice vacuum-eval-alice vacuum-bob vacuum-room-bob
               vacuum-eval-bob vacuum-coverage)
  if(NOT targets MATCHES "\\.\\.\\. ${target}\n")
    fail("no target ${target} among:\n${targets}")
  endif()
endforeach()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/clash" -DBUILD_TESTING=OFF
          "-DVACUUM_EXTRA_STRATEGIES=${WORK}/authors/coverage.cpp"
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
if(configured EQUAL 0 OR NOT errors MATCHES "a strategy named 'coverage' is already built")
  fail("a clash with a shipped strategy was not refused: ${errors}")
endif()

# Where room programs are built: the check refuses the one whose strategy
# defines a name of the C library, before its link.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target help
                OUTPUT_VARIABLE targets)
if(targets MATCHES "\\.\\.\\. vacuum-room-check\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target vacuum-room-sly
                  RESULT_VARIABLE built OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(built EQUAL 0 OR EXISTS "${WORK}/build/vacuum-room-sly"
     OR NOT said MATCHES "sly.cpp: error: defines 'time', a name that the C library uses: rename it or make it static")
    fail("a strategy that defines 'time' was linked into a room program: ${said}")
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")

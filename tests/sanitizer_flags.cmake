# Configures the project with a sanitizer passed the common way, in
# CMAKE_CXX_FLAGS, then builds vacuum-eval and runs it on two rooms: its
# static link must give way to the sanitizer's runtime. Run as
#   cmake -DSOURCE=<project> -P sanitizer_flags.cmake
# It works in a temporary folder of its own, removed however it ends.
include("${CMAKE_CURRENT_LIST_DIR}/scratch.cmake")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -DBUILD_TESTING=OFF
          -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-fsanitize=address
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT configured EQUAL 0)
  fail("configuring with -fsanitize=address in CMAKE_CXX_FLAGS failed: ${errors}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target vacuum-eval --parallel 2
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT built EQUAL 0)
  fail("building vacuum-eval with -fsanitize=address in CMAKE_CXX_FLAGS failed:\n${output}${errors}")
endif()
execute_process(
  COMMAND "${WORK}/build/vacuum-eval" --rooms 2 --csv
  RESULT_VARIABLE ran OUTPUT_VARIABLE csv ERROR_VARIABLE errors)
if(NOT ran EQUAL 0 OR NOT csv MATCHES "^seed,[^\n]*\n1,[^\n]*\n2,[^\n]*\n$")
  fail("vacuum-eval built with -fsanitize=address did not run (${ran}): ${csv}${errors}")
endif()
file(REMOVE_RECURSE "${WORK}")

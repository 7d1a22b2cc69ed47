# Configures the project as on a machine with only a compiler and CMake (the
# libraries found in /usr hidden), then builds and runs vacuum: the programs
# and tests that need libseccomp or GoogleTest are left out with a line naming
# the package, and building vacuum-eval says why it is not built. Also
# configures with no bwrap where it is looked for, where vacuum-grade alone is
# left out, and for a machine that is not x86-64, where the evaluation is left
# out. Run as
#   cmake -DSOURCE=<project> -DCOMPILER=<c++ compiler> -P optional_libraries.cmake
# It works in a temporary folder of its own, removed however it ends.
include("${CMAKE_CURRENT_LIST_DIR}/scratch.cmake")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/bare" "-DCMAKE_CXX_COMPILER=${COMPILER}"
          "-DCMAKE_IGNORE_PREFIX_PATH=/usr;/"
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE notices)
if(NOT configured EQUAL 0)
  fail("configuring without the optional libraries failed:\n${output}${notices}")
endif()
foreach(expected
    "vacuum-eval and vacuum-grade are left out: libseccomp's static library is missing: install it with 'apt-get install libseccomp-dev'\n"
    "The tests are left out: GoogleTest is missing: install it with 'apt-get install libgtest-dev libgmock-dev'\n")
  string(FIND "${notices}" "${expected}" at)
  if(at LESS 0)
    fail("configuring without the optional libraries did not say\n${expected}but:\n${notices}")
  endif()
endforeach()

execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}/bare" --parallel --target vacuum
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT built EQUAL 0)
  fail("building vacuum without the optional libraries failed:\n${output}${errors}")
endif()
execute_process(COMMAND "${WORK}/bare/vacuum" RESULT_VARIABLE ran OUTPUT_VARIABLE transcript)
if(NOT ran EQUAL 0 OR NOT transcript MATCHES "^Qel - Robot Vacuum \\(starter\\) \n"
   OR NOT transcript MATCHES "\nFinal normalized score out of 100 possible = [0-9]+\n[^\n]+\n$")
  fail("vacuum built without the optional libraries did not print a whole run (${ran}):\n${transcript}")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}/bare" --target vacuum-eval
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(built EQUAL 0 OR NOT output MATCHES
   "vacuum-eval is not built here: libseccomp's static library is missing: install it with 'apt-get install libseccomp-dev'\n")
  fail("building vacuum-eval without libseccomp did not say why it cannot (${built}):\n${output}${errors}")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/nobwrap" "-DCMAKE_CXX_COMPILER=${COMPILER}"
          "-DVACUUM_BWRAP=${WORK}/nowhere/bwrap" -DBUILD_TESTING=OFF
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE notices)
if(NOT configured EQUAL 0 OR NOT notices MATCHES
   "vacuum-grade is left out: bubblewrap is missing: install it with 'apt-get install bubblewrap'\n"
   OR notices MATCHES "vacuum-eval and vacuum-grade are left out")
  fail("configuring without bwrap did not leave vacuum-grade alone out (${configured}):\n${output}${notices}")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/arm" "-DCMAKE_CXX_COMPILER=${COMPILER}"
          -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DBUILD_TESTING=OFF
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE notices)
if(NOT configured EQUAL 0 OR NOT notices MATCHES
   "vacuum-eval and vacuum-grade are left out: the rooms' sandbox is written for Linux on x86-64, and this is Linux on aarch64\n")
  fail("configuring for aarch64 did not leave the evaluation out (${configured}):\n${output}${notices}")
endif()
file(REMOVE_RECURSE "${WORK}")

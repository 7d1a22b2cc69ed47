# Builds vacuum and its room program with a strategy of one's own, as a
# student does, and checks that it is warned of once, with the warnings that
# vacuum-grade compiles a submission with, and only those. Run as
#   cmake -DSOURCE=<project> -P strategy_warnings.cmake
# It works in a temporary folder of its own, removed however it ends.
include("${CMAKE_CURRENT_LIST_DIR}/scratch.cmake")

# An unused variable, which -Wall tells; a conversion to unsigned, which only
# the project's stricter -Wsign-conversion would.
file(WRITE "${WORK}/mine.cpp" "#include \"room.h\"
#include \"sweep.h\"

void sweepGrid() {
    int unused = 0;
    unsigned row = getRow();
    moveTo(static_cast<int>(row) + 1, 1);
}
")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -DBUILD_TESTING=OFF
          "-DVACUUM_STRATEGY=${WORK}/mine.cpp"
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT configured EQUAL 0)
  fail("configuring with a strategy of one's own failed: ${errors}")
endif()
set(targets vacuum)
if(EXISTS "${WORK}/build/generated/grade_build.h")
  list(APPEND targets vacuum-room)
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --parallel 2 --target ${targets}
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT built EQUAL 0)
  fail("building ${targets} failed:\n${output}")
endif()
string(REGEX MATCHALL "[^\n]*warning: [^\n]*" warnings "${output}")
list(LENGTH warnings count)
if(NOT count EQUAL 1 OR NOT warnings MATCHES "mine.cpp:5:[0-9]+: warning: unused variable")
  fail("building ${targets} should warn once, of the unused variable, and gave:\n${output}")
endif()

# vacuum-grade compiles a submission with the same warnings.
if(EXISTS "${WORK}/build/generated/grade_build.h")
  file(READ "${WORK}/build/generated/grade_build.h" grade_build)
  if(NOT grade_build MATCHES "\n-Wall\n-Wextra\n" OR grade_build MATCHES "-Wsign-conversion")
    fail("vacuum-grade's compile lacks the strategy's warnings:\n${grade_build}")
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")

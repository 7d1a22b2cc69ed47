# For the scripts that tests run with cmake -P: makes WORK, a temporary
# folder of the script's own, and fail(), which removes it before failing.
# A script ends with file(REMOVE_RECURSE "${WORK}").
execute_process(COMMAND mktemp -d -t vacuum-test.XXXXXX
                OUTPUT_VARIABLE WORK OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR NOT IS_DIRECTORY "${WORK}")
  message(FATAL_ERROR "cannot make a temporary folder")
endif()

# Removes the folder, then fails with the message.
function(fail message)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "${message}")
endfunction()

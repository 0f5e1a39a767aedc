# Fails when a tracked C++ source differs from what clang-format makes of it (.clang-format).
execute_process(COMMAND git ls-files "*.cpp" "*.h" WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE files RESULT_VARIABLE git_failed OUTPUT_STRIP_TRAILING_WHITESPACE)
if(git_failed OR files STREQUAL "")
  message(STATUS "Not a git checkout: formatting not checked")
  return()
endif()
string(REPLACE "\n" ";" files "${files}")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files} WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE unformatted ERROR_VARIABLE report)
if(unformatted)
  message(FATAL_ERROR "Sources not formatted with clang-format -i:\n${report}")
endif()

# Warnings are on for every target of ours, and clean in our own builds: scripts/test and .ci/run
# turn them into errors with CARTOON_WERROR. Off by default, so that a packager's flags or another
# compiler's new warnings cannot stop a build of the programs.
option(CARTOON_WERROR "Treat compiler warnings as errors" OFF)

function(cartoon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(CARTOON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The compile-time fence: every C++ source of a target of the logic or of the emulated PC is
# compiled with cmake/fence.h forced in front of it, so that a call of std::filesystem, fopen,
# exit, getenv, system, printf, fwrite, fputs, stdout, stderr or time fails to build. Only the
# sources named after EXEMPT go without it; the file operations themselves are the host's
# (host/file.h), below the logic.
set(CARTOON_FENCE ${CMAKE_CURRENT_LIST_DIR}/fence.h)

function(cartoon_fence target)
  cmake_parse_arguments(F "" "" "EXEMPT" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$" AND NOT source IN_LIST F_EXEMPT)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND
                   PROPERTY COMPILE_OPTIONS -include ${CARTOON_FENCE})
    endif()
  endforeach()
endfunction()

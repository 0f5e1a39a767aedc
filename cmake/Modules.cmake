# The window (SDL2 and X11) and the recorders of WebP (libwebp) and video (FFmpeg) are modules,
# shared objects that `cartoon` loads with dlopen only when a window or such a recording is asked
# for (host/module.h): their libraries come to well over a hundred shared objects, which a headless
# start would otherwise load and relocate before its first line.
#
# A module is looked for beside the program first (the build puts every module beside `cartoon`,
# in build/cartoon/), then in the installed private folder, through the path from the player's
# folder (a tree installed under another prefix, or moved) and then the configured one. No path
# comes from the environment.
set(CARTOON_MODULE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/cartoon)
set(CARTOON_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/cartoon
    CACHE STRING "Private folder of the player's modules, under the prefix")
if(IS_ABSOLUTE "${CARTOON_INSTALL_MODULEDIR}")
  set(CARTOON_INSTALL_FULL_MODULEDIR ${CARTOON_INSTALL_MODULEDIR})
else()
  set(CARTOON_INSTALL_FULL_MODULEDIR ${CMAKE_INSTALL_PREFIX}/${CARTOON_INSTALL_MODULEDIR})
endif()
set(CARTOON_INSTALL_MODULEDIR_FROM_GAMESDIR "")
if(IS_ABSOLUTE "${CARTOON_INSTALL_GAMESDIR}" AND IS_ABSOLUTE "${CARTOON_INSTALL_MODULEDIR}")
  file(RELATIVE_PATH CARTOON_INSTALL_MODULEDIR_FROM_GAMESDIR ${CARTOON_INSTALL_GAMESDIR}
       ${CARTOON_INSTALL_MODULEDIR})
elseif(NOT IS_ABSOLUTE "${CARTOON_INSTALL_GAMESDIR}"
       AND NOT IS_ABSOLUTE "${CARTOON_INSTALL_MODULEDIR}")
  file(RELATIVE_PATH CARTOON_INSTALL_MODULEDIR_FROM_GAMESDIR /prefix/${CARTOON_INSTALL_GAMESDIR}
       /prefix/${CARTOON_INSTALL_MODULEDIR})
endif()

# The build's mark, which a module must carry to be loaded: a module of another build (another
# version, compiler, set of flags or build folder, or another shape of the seam it implements) is
# refused rather than called through a table that may not match. Editing the seam reconfigures.
set(module_seam ${PROJECT_SOURCE_DIR}/host/display.h ${PROJECT_SOURCE_DIR}/host/module.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_seam})
set(module_mark "${PROJECT_VERSION};${CMAKE_CXX_COMPILER_ID};${CMAKE_CXX_COMPILER_VERSION}")
string(APPEND module_mark ";${CMAKE_BUILD_TYPE};${CMAKE_CXX_FLAGS};${CARTOON_SANITIZE}")
string(APPEND module_mark ";${CARTOON_FUZZ};${CMAKE_BINARY_DIR}")
foreach(file ${module_seam})
  file(READ ${file} text)
  string(APPEND module_mark ";${text}")
endforeach()
string(SHA256 module_mark "${module_mark}")
string(SUBSTRING ${module_mark} 0 24 CARTOON_MODULE_BUILD)

# The static libraries of ours that go into a module as well as into a program: position
# independent, and with their names kept inside the module, which shows only its entry point.
function(cartoon_module_ready)
  set_target_properties(${ARGN} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# cartoon_module(TARGET FILE SOURCES... LIBS...): the module FILE.so, beside `cartoon`, which
# the emulated PC's programs depend on so that it is built with them.
function(cartoon_module target file)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${M_SOURCES})
  target_link_libraries(${target} PRIVATE host_modules ${M_LIBS})
  target_compile_definitions(${target} PRIVATE CARTOON_MODULE_BUILD="${CARTOON_MODULE_BUILD}")
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file}
                                             LIBRARY_OUTPUT_DIRECTORY ${CARTOON_MODULE_OUTPUT_DIR})
  cartoon_module_ready(${target})
  # Every name it needs is found as it links, not first when it is loaded; the sanitizers'
  # runtime, which the program brings, is the exception.
  if(NOT CARTOON_SANITIZE AND NOT CARTOON_FUZZ)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  cartoon_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY CARTOON_MODULES ${target})
endfunction()

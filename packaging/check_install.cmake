# Builds the programs alone (no test tools) into a fresh tree with a temporary prefix, installs them
# there and checks what a user gets: every file and link in its place, and the installed cartoon
# playing the show from any folder while the current directory's data.qpk still comes first.
#
# cmake -DSOURCE_DIR=... -DWORK=... -DBUILD_TYPE=... -DC_COMPILER=... -DCXX_COMPILER=...
#       -DPILLOW_PYTHON=... -DWERROR=... [-DICON_SIZES=16,22,...] -P check_install.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR WORK BUILD_TYPE C_COMPILER CXX_COMPILER PILLOW_PYTHON WERROR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

set(build ${WORK}/build)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
run("Configuring" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DPILLOW_PYTHON=${PILLOW_PYTHON} -DCARTOON_WERROR=${WERROR} -DBUILD_TESTING=OFF
    -DCMAKE_INSTALL_PREFIX=${prefix})
run("Building" ${CMAKE_COMMAND} --build ${build} -j 4)
run("Installing" ${CMAKE_COMMAND} --install ${build})

# Every file the install promises, and the links among them: the windows' modules among them, in
# the player's private folder as this build names it.
load_cache(${build} READ_WITH_PREFIX built_ CARTOON_INSTALL_MODULEDIR)
set(moduledir ${built_CARTOON_INSTALL_MODULEDIR})
set(files games/cartoon bin/IMGCONV bin/ArcMake bin/qpk share/games/cartoon/data.qpk
          ${moduledir}/cartoon-window.so ${moduledir}/cartoon-x11.so
          share/man/man6/cartoon.6.gz share/man/man1/IMGCONV.1.gz share/man/man1/ArcMake.1.gz
          share/man/man1/qpk.1.gz
          share/applications/cartoon.desktop
          share/metainfo/example.c_seed_346f248e.cartoon.metainfo.xml share/doc/cartoon/copyright
          share/doc/cartoon/changelog.gz)
string(REPLACE "," ";" icon_sizes "${ICON_SIZES}")
foreach(size ${icon_sizes})
  list(APPEND files share/icons/hicolor/${size}x${size}/apps/cartoon.png)
endforeach()
set(links bin/imgconv:IMGCONV bin/arcmake:ArcMake share/man/man1/imgconv.1.gz:IMGCONV.1.gz
          share/man/man1/arcmake.1.gz:ArcMake.1.gz)
file(STRINGS ${build}/install_manifest.txt manifest)
foreach(f ${files})
  if(NOT EXISTS ${prefix}/${f} OR IS_SYMLINK ${prefix}/${f})
    message(FATAL_ERROR "Not installed as a file: ${f}")
  endif()
endforeach()
foreach(link ${links})
  string(REPLACE ":" ";" link ${link})
  list(GET link 0 name)
  list(GET link 1 target)
  file(READ_SYMLINK ${prefix}/${name} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${name} links to '${points_to}', not to ${target}")
  endif()
  if(NOT "${prefix}/${name}" IN_LIST manifest)
    message(FATAL_ERROR "${name} is missing from the install manifest")
  endif()
endforeach()

# From an empty folder the installed show plays to its end; the recording lands in that folder.
set(show_keys CARTOON_DISPLAY=none CARTOON_CLOCK=virtual CARTOON_KEYS=0:enter,2000:x,2001:enter)
set(empty ${WORK}/empty)
file(MAKE_DIRECTORY ${empty})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${show_keys} CARTOON_RECORD=show.gif
                        ${prefix}/games/cartoon
                WORKING_DIRECTORY ${empty} INPUT_FILE /dev/null
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The installed cartoon did not play the show from an empty folder (${rc}):\n"
                      "${out}")
endif()
if(NOT EXISTS ${empty}/show.gif)
  message(FATAL_ERROR "The recording did not land in the folder the show was played from")
endif()
file(GLOB left_in_show_dir ${prefix}/share/games/cartoon/*)
if(NOT left_in_show_dir STREQUAL "${prefix}/share/games/cartoon/data.qpk")
  message(FATAL_ERROR "Files written beside the installed show: ${left_in_show_dir}")
endif()

# A recording beside GIF goes through its module in the private folder, where the build made one.
if(EXISTS ${prefix}/${moduledir}/cartoon-webp.so)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${show_keys} CARTOON_RECORD=show.webp
                          CARTOON_RECORD_TO=20 ${prefix}/games/cartoon
                  WORKING_DIRECTORY ${empty} INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${empty}/show.webp)
    message(FATAL_ERROR "The installed cartoon did not record WebP through its module (${rc}):\n"
                        "${out}")
  endif()
endif()

# A data.qpk in the current directory is read instead, even a damaged one: not an archive, code 1.
set(own ${WORK}/own)
file(MAKE_DIRECTORY ${own})
file(WRITE ${own}/data.qpk "not an archive")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${show_keys} ${prefix}/games/cartoon
                WORKING_DIRECTORY ${own} INPUT_FILE /dev/null
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "The current directory's data.qpk was not read first (${rc}):\n${out}")
endif()
file(REMOVE_RECURSE ${build})
message(STATUS "Installed into ${prefix}; the show plays from any folder")

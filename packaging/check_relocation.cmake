# Installs a build under a prefix given only at install time (as `cmake --install build --prefix
# ~/.local` does), stripped, and checks that the installed cartoon plays its own show from an
# empty folder, names it in --help, and still does once the whole tree is moved elsewhere; and
# that the stripped programs keep no compiler notes (.comment).
#
# A recording beside GIF finds its module in the private folder of the tree, moved or not.
#
# cmake -DBUILD=... -DWORK=... -DGAMESDIR=... -DBINDIR=... -DSHOWDIR=... -DMODULEDIR=...
#       [-DREADELF=...] -P check_relocation.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var BUILD WORK GAMESDIR BINDIR SHOWDIR MODULEDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_relocation.cmake needs -D${var}=...")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

set(show_keys CARTOON_DISPLAY=none CARTOON_CLOCK=virtual CARTOON_KEYS=0:enter,2000:x,2001:enter)
set(empty ${WORK}/empty)

# The installed cartoon under prefix plays the show from an empty folder, recording it there, and
# its --help names the show beside it.
function(check_plays prefix what)
  file(REMOVE_RECURSE ${empty})
  file(MAKE_DIRECTORY ${empty})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${show_keys} CARTOON_RECORD=show.gif
                          ${prefix}/${GAMESDIR}/cartoon
                  WORKING_DIRECTORY ${empty} INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The cartoon ${what} did not play its show from an empty folder (${rc}):\n"
                        "${out}")
  endif()
  if(NOT EXISTS ${empty}/show.gif)
    message(FATAL_ERROR "The cartoon ${what} recorded nothing in the folder it played from")
  endif()
  if(EXISTS ${prefix}/${MODULEDIR}/cartoon-webp.so)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${show_keys} CARTOON_RECORD=show.webp
                            CARTOON_RECORD_TO=20 ${prefix}/${GAMESDIR}/cartoon
                    WORKING_DIRECTORY ${empty} INPUT_FILE /dev/null
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${empty}/show.webp)
      message(FATAL_ERROR "The cartoon ${what} did not record WebP through its module (${rc}):\n"
                          "${out}")
    endif()
  endif()
  execute_process(COMMAND ${prefix}/${GAMESDIR}/cartoon --help
                  RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE help)
  string(FIND "${help}" "\nfrom ${prefix}/${SHOWDIR}/data.qpk\n" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "The --help of the cartoon ${what} does not name its show "
                        "${prefix}/${SHOWDIR}/data.qpk (${rc}):\n${help}")
  endif()
endfunction()

set(chosen ${WORK}/chosen)
set(moved ${WORK}/moved/elsewhere)
file(REMOVE_RECURSE ${WORK})
run("Installing under ${chosen}" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${chosen} --strip)
check_plays(${chosen} "installed under a prefix chosen at install time")

file(MAKE_DIRECTORY ${WORK}/moved)
file(RENAME ${chosen} ${moved})
check_plays(${moved} "of a moved tree")

# It is the show beside the program that is read, not one that the configured prefix holds: a
# damaged one there is not an archive, code 1.
file(WRITE ${moved}/${SHOWDIR}/data.qpk "not an archive")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${show_keys} ${moved}/${GAMESDIR}/cartoon
                WORKING_DIRECTORY ${empty} INPUT_FILE /dev/null
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "The moved tree's own show was not the one read (${rc}):\n${out}")
endif()

if(READELF)
  file(GLOB modules RELATIVE ${moved} ${moved}/${MODULEDIR}/*.so)
  if(NOT modules)
    message(FATAL_ERROR "No module installed in ${MODULEDIR}")
  endif()
  foreach(program ${GAMESDIR}/cartoon ${BINDIR}/IMGCONV ${BINDIR}/ArcMake ${BINDIR}/qpk ${modules})
    run("Reading the sections of ${program}" ${READELF} -S -W ${moved}/${program})
    execute_process(COMMAND ${READELF} -S -W ${moved}/${program} OUTPUT_VARIABLE sections)
    foreach(section .comment .symtab .debug_info)
      string(FIND "${sections}" " ${section} " at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "The stripped ${program} still holds ${section}:\n${sections}")
      endif()
    endforeach()
  endforeach()
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "Installed under a prefix chosen at install time and moved; the show plays")

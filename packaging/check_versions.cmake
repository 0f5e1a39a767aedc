# The places that name the release name the project's version: the footer of every manual page
# (one footer for all), the newest release of the AppStream metainfo and the changelog's first
# entry.
#
# cmake -DSOURCE_DIR=... -DVERSION=... -DMETAINFO=... -P check_versions.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR VERSION METAINFO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_versions.cmake needs -D${var}=...")
  endif()
endforeach()

set(footer "")
foreach(page cartoon.6 IMGCONV.1 ArcMake.1 qpk.1)
  file(STRINGS ${SOURCE_DIR}/docs/man/${page} title REGEX "^\\.TH ")
  # .TH NAME SECTION DATE SOURCE MANUAL: all but the name and the section are the footer.
  if(NOT title MATCHES "^\\.TH [A-Z]+ [0-9] (.*)$")
    message(FATAL_ERROR "${page}: no title line .TH NAME SECTION ...: '${title}'")
  endif()
  set(this ${CMAKE_MATCH_1})
  if(NOT this MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] \"cartoon ${VERSION}\" ")
    message(FATAL_ERROR "${page}: the footer does not give a date and \"cartoon ${VERSION}\": "
                        "${title}")
  endif()
  # The manual's name (the last field) differs between a game and a command.
  string(REGEX REPLACE " \"[^\"]*\"$" "" date_and_source "${this}")
  if(footer STREQUAL "")
    set(footer ${date_and_source})
    set(first ${page})
  elseif(NOT date_and_source STREQUAL footer)
    message(FATAL_ERROR "${page}'s footer (${date_and_source}) differs from ${first}'s (${footer})")
  endif()
endforeach()

file(READ ${METAINFO} metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "The metainfo names no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "The metainfo's newest release is ${CMAKE_MATCH_1}, not ${VERSION}")
endif()

file(STRINGS ${SOURCE_DIR}/packaging/changelog entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^cartoon \\(${VERSION}\\) ")
  message(FATAL_ERROR "The changelog's first entry is not of ${VERSION}: ${entry}")
endif()
message(STATUS "Every page, the metainfo and the changelog name ${VERSION}; footer ${footer}")

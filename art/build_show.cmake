# Makes the show's archive from scratch: draws the pictures as PCX, converts them with our IMGCONV
# (list mode) and packs the QIM files with our ArcMake (list mode), then puts data.qpk where the
# player runs. Both tools end some errors with exit code 0 and wait for a key after others, so
# each runs with no input and its report is checked line by line.
#
# cmake -DPYTHON=... -DDRAW=draw.py -DIMGCONV=... -DARCMAKE=... -DOUT=art-out -DSHOW=show
#       -P build_show.cmake

foreach(var PYTHON DRAW IMGCONV ARCMAKE OUT SHOW)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_show.cmake needs -D${var}=...")
  endif()
endforeach()

# Runs one step in OUT with standard input empty; fails unless it exits with 0 and writes exactly
# `expected` lines ending in `suffix`.
function(run_step what suffix expected)
  execute_process(COMMAND ${ARGN}
                  WORKING_DIRECTORY "${OUT}"
                  INPUT_FILE /dev/null
                  RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  if(suffix)
    string(REGEX MATCHALL "[^\n]+" lines "${out}")
    set(good 0)
    foreach(l IN LISTS lines)
      string(REGEX REPLACE "\r$" "" l "${l}")
      string(LENGTH "${l}" len)
      string(LENGTH "${suffix}" slen)
      if(len GREATER_EQUAL slen)
        math(EXPR at "${len} - ${slen}")
        string(SUBSTRING "${l}" ${at} -1 tail)
        if(tail STREQUAL "${suffix}")
          math(EXPR good "${good} + 1")
          continue()
        endif()
      endif()
      message(FATAL_ERROR "${what} reported: ${l}")
    endforeach()
    if(NOT good EQUAL expected)
      message(FATAL_ERROR "${what} handled ${good} files, not ${expected}:\n${out}${err}")
    endif()
  endif()
endfunction()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}" "${SHOW}")
run_step("Drawing the pictures" "" 0 "${PYTHON}" "${DRAW}" "${OUT}")
file(STRINGS "${OUT}/arcmake.lst" entries)
list(LENGTH entries count)
run_step("IMGCONV" " - converted to QIM" ${count} "${IMGCONV}" L imgconv.lst)
run_step("ArcMake" " - Added." ${count} "${ARCMAKE}" L data.qpk arcmake.lst)
file(COPY_FILE "${OUT}/data.qpk" "${SHOW}/data.qpk")
message(STATUS "data.qpk: ${count} pictures of the show")

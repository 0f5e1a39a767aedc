# The Python that draws the show's art and writes the test pictures: one that has Pillow (Debian's
# python3-pil, installed for the system's python3; a python3 of another installation that comes
# first on PATH may lack it). Without one the three programs still build, but not the show's data
# (PILLOW_PYTHON stays empty) nor the tests that draw pictures.
set(PILLOW_PYTHON "" CACHE FILEPATH "A python3 that can import PIL")
if(NOT PILLOW_PYTHON)
  find_program(system_python3 python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CACHE)
  find_program(path_python3 python3 NO_CACHE)
  foreach(candidate ${system_python3} ${path_python3})
    execute_process(COMMAND ${candidate} -c "import PIL" RESULT_VARIABLE no_pillow
                    OUTPUT_QUIET ERROR_QUIET)
    if(no_pillow EQUAL 0)
      set(PILLOW_PYTHON ${candidate} CACHE FILEPATH "A python3 that can import PIL" FORCE)
      break()
    endif()
  endforeach()
endif()
if(NOT PILLOW_PYTHON)
  message(WARNING
          "No python3 with Pillow found (install python3-pil, or run scripts/install-deps).\n"
          "cartoon, IMGCONV and ArcMake still build, but without the show: its data.qpk is "
          "neither drawn nor installed, and the tests that draw pictures (art_test, imgconv_test) "
          "are left out.")
endif()

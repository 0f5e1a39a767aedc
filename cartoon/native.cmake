# The native programs of the player: `cartoon`, the show played inside another program's process
# (the art test, qpk) on a headless PC, and the picture of the text screen.
cartoon_library(cartoon_headless FENCED SOURCES headless_show.cpp HEADERS headless_show.h
                PUBLIC cartoon_core pc_emulated)

add_executable(cartoon main.cpp)
# With the video recorder where FFmpeg was found (host/record).
target_link_libraries(cartoon PRIVATE cartoon_core pc_emulated
                      $<TARGET_NAME_IF_EXISTS:host_record_video>)
# Where `cmake --install` puts the show: the folder it is read from when the current one has none.
cartoon_show_folders(cartoon)
cartoon_warnings(cartoon)
cartoon_fence(cartoon)

# The README's picture of the text screen: `cmake --build build --target text_picture` runs the
# player's start-up over build/show/data.qpk and saves its text screen as build/show/text.png.
add_executable(cartoon_text_still text_still.cpp)
target_link_libraries(cartoon_text_still PRIVATE cartoon_core pc_emulated host_picture)
cartoon_warnings(cartoon_text_still)
add_custom_target(text_picture
  COMMAND $<TARGET_FILE:cartoon_text_still> ${CMAKE_BINARY_DIR}/show/text.png
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/show
  COMMENT "Saving the text screen at \"Loading... [OK]\""
  VERBATIM)
add_dependencies(text_picture cartoon_text_still show_data)
if(BUILD_TESTING)
  cartoon_add_test(snow_test SOURCES snow_test.cpp LIBS cartoon_core)
  cartoon_add_test(cast_test SOURCES cast_test.cpp LIBS cartoon_core)
  cartoon_add_test(timing_test SOURCES timing_test.cpp LIBS cartoon_core pc_emulated)
  cartoon_add_test(scenes_test SOURCES scenes_test.cpp LIBS cartoon_core pc_emulated)
  cartoon_add_test(timeline_test SOURCES timeline_test.cpp
                   LIBS cartoon_core pc_emulated testsupport_picture)
  cartoon_add_test(cartoon_test SOURCES cartoon_test.cpp LIBS cartoon_core)
  cartoon_add_test(record_range_test SOURCES record_range_test.cpp LIBS testsupport_picture)
  add_dependencies(record_range_test cartoon show_data)
  target_compile_definitions(record_range_test PRIVATE CARTOON_BINARY="$<TARGET_FILE:cartoon>"
                             SHOW_ARCHIVE="${CMAKE_BINARY_DIR}/show/data.qpk")
  add_dependencies(cartoon_test cartoon)
  target_compile_definitions(cartoon_test PRIVATE CARTOON_BINARY="$<TARGET_FILE:cartoon>")
  cartoon_add_test(text_still_test SOURCES text_still_test.cpp LIBS testsupport_picture)
  add_dependencies(text_still_test cartoon_text_still)
  target_compile_definitions(text_still_test PRIVATE
                             CARTOON_TEXT_STILL="$<TARGET_FILE:cartoon_text_still>")
  # --help names the installed show's folder and --version the project's version.
  cartoon_add_test(command_line_test SOURCES command_line_test.cpp LIBS cartoon_core)
  target_compile_definitions(command_line_test PRIVATE CARTOON_VERSION="${PROJECT_VERSION}")
  target_compile_definitions(cartoon_test PRIVATE CARTOON_SHOW_DIR="${CARTOON_INSTALL_FULL_SHOWDIR}"
                             CARTOON_VERSION="${PROJECT_VERSION}")
  cartoon_add_test(installed_show_test SOURCES installed_show_test.cpp LIBS cartoon_core)
endif()

# The quality of a video recording against the GIF of the same run (bench/run's rows of MP4 and
# WebM), where the build reads video back (cmake/RecordingLibraries.cmake).
if(TARGET testsupport_video)
  add_executable(video_quality ${CMAKE_CURRENT_LIST_DIR}/video_quality.cpp)
  target_link_libraries(video_quality PRIVATE testsupport_video testsupport_picture)
  cartoon_warnings(video_quality)
endif()

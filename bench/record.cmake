# The recorder's encoding of a show (1,000 frames: a moving figure, snow and a fade), and the
# window's painting of a frame and of a screenshot.
add_executable(record_bench ${CMAKE_CURRENT_LIST_DIR}/record_bench.cpp)
target_link_libraries(record_bench PRIVATE host_record host_window
                                           benchmark::benchmark benchmark::benchmark_main)
cartoon_warnings(record_bench)

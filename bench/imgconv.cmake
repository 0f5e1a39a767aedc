# IMGCONV's inner loop: run-length decoding of a full-screen PCX body.
add_executable(imgconv_bench ${CMAKE_CURRENT_LIST_DIR}/imgconv_bench.cpp)
target_link_libraries(imgconv_bench PRIVATE imgconv_lib benchmark::benchmark
                                            benchmark::benchmark_main)
cartoon_warnings(imgconv_bench)

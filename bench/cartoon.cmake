# The snowfall's per-frame loop: SnowStep and SnowDraw over all 1034 flake records.
add_executable(cartoon_bench ${CMAKE_CURRENT_LIST_DIR}/cartoon_bench.cpp)
target_link_libraries(cartoon_bench PRIVATE cartoon_core testsupport benchmark::benchmark)
cartoon_warnings(cartoon_bench)

# The snowfall's per-frame loop: SnowStep and SnowDraw over all 1034 flake records.
add_executable(cartoon_bench ${CMAKE_CURRENT_LIST_DIR}/cartoon_bench.cpp)
target_link_libraries(cartoon_bench PRIVATE cartoon_core testsupport benchmark::benchmark)
cartoon_warnings(cartoon_bench)
# The busiest frame draws the show's own art from the build's show/data.qpk.
target_link_libraries(cartoon_bench PRIVATE pc_emulated)
target_compile_definitions(cartoon_bench PRIVATE SHOW_ARCHIVE="${CMAKE_BINARY_DIR}/show/data.qpk")
if(TARGET show_data)
  add_dependencies(cartoon_bench show_data)
endif()

# The engine's inner loops: drawing, the copy to the screen, a fade step.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE engine benchmark::benchmark benchmark::benchmark_main)
cartoon_warnings(engine_bench)

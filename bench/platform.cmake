# The PC's inner loops: the teletype drawing glyphs in mode 13h, and a tick on the virtual clock
# handing the screen to an observer (as the recorder and the show's tests see every frame).
add_executable(platform_bench ${CMAKE_CURRENT_LIST_DIR}/platform_bench.cpp)
target_link_libraries(platform_bench PRIVATE pc_emulated benchmark::benchmark)
cartoon_warnings(platform_bench)

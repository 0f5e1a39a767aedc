# The PC's inner loops: the teletype drawing glyphs in mode 13h, and a tick on the virtual clock
# handing the screen to an observer (as the recorder and the show's tests see every frame).
add_executable(pc_bench ${CMAKE_CURRENT_LIST_DIR}/pc_bench.cpp)
target_link_libraries(pc_bench PRIVATE pc_emulated benchmark::benchmark)
cartoon_warnings(pc_bench)

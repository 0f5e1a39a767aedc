# The archive's lookup, its chunked reads and ArcMake's copy.
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp)
target_link_libraries(archive_bench PRIVATE archive testsupport benchmark::benchmark)
cartoon_warnings(archive_bench)

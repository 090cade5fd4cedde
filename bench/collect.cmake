# The collector at the wire's pace into SQLite and PostgreSQL, the databases'
# own rate, and a fleet of lines into one server. Run from the build directory.
add_executable(bench_collect bench_collect.cpp)
target_include_directories(bench_collect PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_collect PRIVATE flowcollect flowsim_lib Qt6::Sql)
add_dependencies(bench_collect main_so flowmon-collect)
# A short run in CI: it fails when a collection fails or rows are lost.
add_test(NAME bench_collect_short COMMAND bench_collect --short)
set_tests_properties(bench_collect_short PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 900)

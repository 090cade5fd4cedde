add_executable(bench_tcp bench_tcp.cpp)
target_link_libraries(bench_tcp PRIVATE main_so flowsim_lib PkgConfig::MODBUS)
# A short run in CTest: the benchmark works and nothing fails.
add_test(NAME bench_tcp_ci COMMAND bench_tcp --ci)
set_tests_properties(bench_tcp_ci PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 60)

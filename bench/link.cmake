add_executable(bench_link bench_link.cpp)
target_link_libraries(bench_link PRIVATE main_so flowsim_lib)

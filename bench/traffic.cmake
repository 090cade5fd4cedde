# The cost of a traffic log entry on the worker.
add_executable(bench_traffic bench_traffic.cpp)
target_link_libraries(bench_traffic PRIVATE flowcore flowsim_lib)

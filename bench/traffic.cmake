# The cost of a traffic log entry on the worker.
add_executable(bench_traffic bench_traffic.cpp)
target_link_libraries(bench_traffic PRIVATE flowcore flowsim_lib)
# Memory of the traffic log with its window open, the ring filled past its
# bound.
add_executable(bench_traffic_window bench_traffic_window.cpp)
target_link_libraries(bench_traffic_window PRIVATE flowgui flowsim_lib)

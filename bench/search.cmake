# A full search of one speed against its limit on the wire.
add_executable(bench_search bench_search.cpp)
target_link_libraries(bench_search PRIVATE flowgui flowsim_lib)
add_dependencies(bench_search main_so)

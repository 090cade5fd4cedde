# Run from the build directory, where ./c_files/main.so is found.
add_executable(bench_live bench_live.cpp)
target_link_libraries(bench_live PRIVATE flowgui flowsim_lib)
add_dependencies(bench_live main_so)

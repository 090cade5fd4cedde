# Run from the build directory, where ./c_files/main.so is found.
add_executable(bench_configuration bench_configuration.cpp)
target_link_libraries(bench_configuration PRIVATE flowgui flowsim_lib)
add_dependencies(bench_configuration main_so)

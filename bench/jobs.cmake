# Run from the build directory, where ./c_files/main.so is found.
add_executable(bench_jobs bench_jobs.cpp)
target_link_libraries(bench_jobs PRIVATE flowgui flowsim_lib)
add_dependencies(bench_jobs main_so)

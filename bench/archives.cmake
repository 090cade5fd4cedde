# Run from the build directory, where ./c_files/main.so is found.
add_executable(bench_archives bench_archives.cpp)
target_link_libraries(bench_archives PRIVATE flowgui flowsim_lib)
add_dependencies(bench_archives main_so)

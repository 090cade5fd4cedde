# The processor share of a paced poll, with the simulator in a process of its
# own.
add_executable(bench_idle bench_idle.cpp)
target_link_libraries(bench_idle PRIVATE flowgui flowsim_lib)
target_compile_definitions(bench_idle PRIVATE FLOWSIM_PROGRAM="$<TARGET_FILE:flowsim>")
add_dependencies(bench_idle main_so flowsim)

# The instrument simulator: protocol on the pty, archives, device
# behaviour, the demo program, and the frame parser under ASan/UBSan.
flow_test(tst_sim SOURCES tst_sim.cpp LIBS flowsim_lib LABELS sanitize-thread)
flow_test(tst_sim_archives SOURCES tst_sim_archives.cpp LIBS flowsim_lib)
flow_test(tst_sim_device SOURCES tst_sim_device.cpp LIBS flowsim_lib LABELS sanitize-thread)
flow_test(tst_sim_parser SOURCES tst_sim_parser.cpp LIBS flowsim_lib LABELS sanitize-address)
flow_test(tst_sim_program SOURCES tst_sim_program.cpp LIBS flowsim_lib)
target_compile_definitions(tst_sim_program PRIVATE FLOWSIM="$<TARGET_FILE:flowsim>")
add_dependencies(tst_sim_program flowsim)

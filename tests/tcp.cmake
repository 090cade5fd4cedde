# The window over TCP against the simulator as a loopback gateway; its jobs
# also run in the ThreadSanitizer tree.
flow_test(tst_tcp SOURCES tst_tcp.cpp gui_fixture.h tab_requests.h tcp_fixture.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)
add_dependencies(tst_tcp main_so_fixed)

# The signal settings tab against the simulator; its jobs also run in the
# ThreadSanitizer tree.
flow_test(tst_signal SOURCES tst_signal.cpp gui_fixture.h panel_probe.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)

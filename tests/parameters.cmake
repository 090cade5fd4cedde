# The parameters tab against the simulator; its jobs also run in the
# ThreadSanitizer tree.
flow_test(tst_parameters SOURCES tst_parameters.cpp gui_fixture.h panel_probe.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)

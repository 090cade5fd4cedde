# The peripherals tab against the simulator; its jobs also run in the
# ThreadSanitizer tree.
flow_test(tst_periphery SOURCES tst_periphery.cpp gui_fixture.h panel_probe.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)
# Channel sub-tabs and their visibility rule.
flow_test(tst_channel_notebook SOURCES tst_channel_notebook.cpp LIBS flowgui)

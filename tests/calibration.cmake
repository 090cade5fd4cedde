# The calibration tab and its procedures' workers against the simulator;
# also run in the ThreadSanitizer tree.
flow_test(tst_calibration SOURCES tst_calibration.cpp gui_fixture.h panel_probe.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)

# The measurements and status tabs with their workers; also run in the
# ThreadSanitizer tree.
flow_test(tst_measure SOURCES tst_measure.cpp gui_fixture.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)
flow_test(tst_status SOURCES tst_status.cpp gui_fixture.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)
# The hand-over from a worker to the GUI thread; also in the
# ThreadSanitizer tree.
flow_test(tst_handover SOURCES tst_handover.cpp LIBS flowgui LABELS sanitize-thread)
# Polls through a glitch, the stop's note, a port that goes away.
flow_test(tst_poll_glitch SOURCES tst_poll_glitch.cpp gui_fixture.h LIBS flowgui flowsim_lib)

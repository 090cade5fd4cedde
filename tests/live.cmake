# The measurements and status tabs with their workers; also run in the
# ThreadSanitizer tree.
flow_test(tst_measure SOURCES tst_measure.cpp gui_fixture.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)
flow_test(tst_status SOURCES tst_status.cpp gui_fixture.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)
# The hand-over from a worker to the GUI thread; also in the
# ThreadSanitizer tree.
flow_test(tst_handover SOURCES tst_handover.cpp LIBS flowgui LABELS sanitize-thread)

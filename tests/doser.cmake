# The doser tab against the simulator; its poll and jobs also run in the
# ThreadSanitizer tree.
flow_test(tst_doser SOURCES tst_doser.cpp gui_fixture.h tab_requests.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)

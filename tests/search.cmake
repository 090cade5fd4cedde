# The instrument search of the connection tab against the simulator; its
# job also runs in the ThreadSanitizer tree.
flow_test(tst_search SOURCES tst_search.cpp gui_fixture.h tab_requests.h hex_bytes.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)
# Settings remembered between runs, in a temporary settings place.
flow_test(tst_remembered SOURCES tst_remembered.cpp gui_fixture.h LIBS flowgui flowsim_lib)

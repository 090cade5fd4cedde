# Settings writes of every tab refused while a field is neither read since
# the connect nor entered by the engineer.
flow_test(tst_unread_writes SOURCES tst_unread_writes.cpp gui_fixture.h tab_requests.h
          LIBS flowgui flowsim_lib)
# Start texts, lamps and an earlier connect's values are shown as not read.
flow_test(tst_not_read SOURCES tst_not_read.cpp gui_fixture.h LIBS flowgui flowsim_lib)

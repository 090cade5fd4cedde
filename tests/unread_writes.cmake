# Settings writes of every tab refused while a field is neither read since
# the connect nor entered by the engineer.
flow_test(tst_unread_writes SOURCES tst_unread_writes.cpp gui_fixture.h tab_requests.h
          LIBS flowgui flowsim_lib)

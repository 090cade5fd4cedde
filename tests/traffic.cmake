# The traffic log against the simulator; its workers also run in the
# ThreadSanitizer tree.
flow_test(tst_traffic SOURCES tst_traffic.cpp gui_fixture.h traffic_common.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)
# A library without the traffic observer.
flow_test(tst_traffic_fixed SOURCES tst_traffic_fixed.cpp gui_fixture.h traffic_common.h
          LIBS flowgui flowsim_lib ${CMAKE_DL_LIBS})
add_dependencies(tst_traffic_fixed main_so_fixed)
# The flow trend on the measurements tab.
flow_test(tst_flow_trend SOURCES tst_flow_trend.cpp gui_fixture.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)
# The traffic window over the log's ring, without the line; the ring is read
# while workers append.
flow_test(tst_traffic_window SOURCES tst_traffic_window.cpp cp1251_oracle.h LIBS flowgui
          LABELS sanitize-thread)

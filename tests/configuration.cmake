# The configuration tab against the simulator; its jobs also run in the
# ThreadSanitizer tree.
flow_test(tst_configuration SOURCES tst_configuration.cpp gui_fixture.h tab_requests.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)
# The printed report, read back with pdftotext.
flow_test(tst_config_report SOURCES tst_config_report.cpp LIBS flowgui)

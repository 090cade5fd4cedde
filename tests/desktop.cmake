# The window on small and large screens, its keyboard, "О программе" and the
# command line's fields.
flow_test(tst_window SOURCES tst_window.cpp gui_fixture.h LIBS flowgui flowsim_lib)
# The program as a process: --help, --version, the library beside it.
flow_test(tst_command_line SOURCES tst_command_line.cpp LIBS flowgui)
add_dependencies(tst_command_line flowmon)
# The port list on a fixture folder of fake devices.
flow_test(tst_port_list SOURCES tst_port_list.cpp LIBS flowcore LABELS sanitize-address)
# "Период опроса": the request rate it bounds, a prompt stop; also run in
# the ThreadSanitizer tree.
flow_test(tst_poll_period SOURCES tst_poll_period.cpp gui_fixture.h LIBS flowgui flowsim_lib
          LABELS sanitize-thread)


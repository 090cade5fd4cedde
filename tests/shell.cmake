flow_test(tst_shell SOURCES tst_shell.cpp gui_fixture.h LIBS flowgui flowsim_lib)
add_dependencies(tst_shell flowmon)

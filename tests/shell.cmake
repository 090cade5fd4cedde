flow_test(tst_shell SOURCES tst_shell.cpp gui_fixture.h LIBS flowgui flowsim_lib)
add_dependencies(tst_shell flowmon)
# Qt's own texts in Russian.
flow_test(tst_translation SOURCES tst_translation.cpp LIBS flowgui)
# Presses with no link open, on several tabs.
flow_test(tst_no_link SOURCES tst_no_link.cpp gui_fixture.h LIBS flowgui flowsim_lib)
flow_test(tst_app_icon SOURCES tst_app_icon.cpp LIBS flowgui)

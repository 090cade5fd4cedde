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

# The first window on small screens: each run gives the offscreen platform
# one screen (its configuration file: width, height, device pixel ratio).
# The platform takes the size in the window's pixels: a 1366 x 768 panel at
# 125 % gives 1093 x 614.
flow_test(tst_window_fit SOURCES tst_window_fit.cpp gui_fixture.h LIBS flowgui flowsim_lib)
foreach(screen "1366;768;1" "1024;640;1" "1093;614;1.25")
    list(GET screen 0 width)
    list(GET screen 1 height)
    list(GET screen 2 dpr)
    set(name tst_window_fit_${width}x${height}_${dpr})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}.json)
    file(WRITE ${file} "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": ${width}, \"height\": ${height}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": ${dpr}}]}\n")
    add_test(NAME ${name} COMMAND tst_window_fit)
    set_tests_properties(${name} PROPERTIES
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${file}"
        TIMEOUT 600)
endforeach()
# The manual pages against the programs' command lines.
flow_test(tst_manuals SOURCES tst_manuals.cpp)
target_compile_definitions(tst_manuals PRIVATE FLOW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(tst_manuals flowmon flowmon_sim flowmon-collect)
# The save dialogs' names and filters, and the status line's confirmation.
flow_test(tst_saves SOURCES tst_saves.cpp gui_fixture.h LIBS flowgui flowsim_lib)
# Not a test: scripts/screenshot runs it for docs/window-1366x768.png.
add_executable(screenshot_window EXCLUDE_FROM_ALL screenshot_window.cpp gui_fixture.h)
target_include_directories(screenshot_window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(screenshot_window PRIVATE Qt6::Test flowgui flowsim_lib)
add_dependencies(screenshot_window main_so)

# "База архивов" on a database of 50 instruments (by hand also on PostgreSQL):
# the GUI thread's longest stall while the list, one instrument-month and its
# grid load. Run from the build directory.
add_executable(bench_archive_window bench_archive_window.cpp)
target_link_libraries(bench_archive_window PRIVATE flowgui flowsim_lib)
add_dependencies(bench_archive_window main_so)
add_test(NAME bench_archive_window COMMAND bench_archive_window --short)
set_tests_properties(bench_archive_window PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS bench)
target_include_directories(bench_archive_window PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_archive_window PRIVATE Qt6::Sql)

# What failures cost on a silent instrument, beside plain libmodbus. Its
# short mode runs with the tests.
add_executable(bench_failure bench_failure.cpp)
target_link_libraries(bench_failure PRIVATE main_so flowsim_lib PkgConfig::MODBUS)
add_test(NAME bench_failure_short COMMAND bench_failure --short)
set_tests_properties(bench_failure_short PROPERTIES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 60 LABELS bench)

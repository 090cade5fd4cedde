# The configuration tab against the simulator; its jobs also run in the
# ThreadSanitizer tree.
flow_test(tst_configuration SOURCES tst_configuration.cpp gui_fixture.h tab_requests.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)
# The printed report, read back with pdftotext.
flow_test(tst_config_report SOURCES tst_config_report.cpp LIBS flowgui)

# The file reader over mutations of saved files for a few seconds, also in
# the ASan/UBSan tree. In a tree configured with clang and -DFLOW_FUZZ=ON,
# fuzz_config_file_libfuzzer is the same target under libFuzzer:
#   cp -r tests/fuzz/configuration corpus && fuzz_config_file_libfuzzer corpus
set(config_reader ${CMAKE_SOURCE_DIR}/src/tabs/configuration/config_file.cpp
                  ${CMAKE_SOURCE_DIR}/src/tabs/configuration/config_scan.cpp)
flow_test(fuzz_config_file SOURCES fuzz_config_file.cpp fuzz_driver.cpp ${config_reader}
          LIBS flowcore LABELS sanitize-address)
target_compile_definitions(fuzz_config_file
                           PRIVATE FLOW_FUZZ_SEEDS="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/configuration")
set_tests_properties(fuzz_config_file PROPERTIES TIMEOUT 120)
option(FLOW_FUZZ "libFuzzer targets (clang)" OFF)
if(FLOW_FUZZ)
    add_executable(fuzz_config_file_libfuzzer fuzz_config_file.cpp ${config_reader})
    target_compile_options(fuzz_config_file_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_config_file_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_config_file_libfuzzer PRIVATE flowcore)
endif()

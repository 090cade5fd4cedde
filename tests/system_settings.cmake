# The system settings tab and its clock frame against the simulator; their
# jobs also run in the ThreadSanitizer tree.
flow_test(tst_system_settings SOURCES tst_system_settings.cpp gui_fixture.h tab_requests.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)
flow_test(tst_device_clock SOURCES tst_device_clock.cpp gui_fixture.h tab_requests.h
          LIBS flowgui flowsim_lib LABELS sanitize-thread)
# The clock's texts and words do not depend on the machine's zone.
foreach(zone Asia/Kolkata America/New_York)
    string(REPLACE "/" "_" suffix ${zone})
    add_test(NAME tst_device_clock_${suffix} COMMAND tst_device_clock)
    set_tests_properties(tst_device_clock_${suffix} PROPERTIES
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=${zone}"
        TIMEOUT 600
        LABELS sanitize-thread)
    if(FLOW_SANITIZE STREQUAL "thread")
        set_property(TEST tst_device_clock_${suffix} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                     "TSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp")
    endif()
endforeach()

# The Debian package, built and its program connected to the simulator from
# an unpacked copy. The preloaded library plays the user; it is no part of
# the package.
add_library(flow_package_connect MODULE package_connect.cpp)
target_link_libraries(flow_package_connect PRIVATE Qt6::Widgets)
add_test(NAME package
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_BINARY_DIR}
                 $<TARGET_FILE:flow_package_connect>)
set_tests_properties(package PROPERTIES TIMEOUT 600 RUN_SERIAL ON FIXTURES_SETUP flowmon_deb)
add_test(NAME package_lintian
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_lintian.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package_lintian PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED flowmon_deb)

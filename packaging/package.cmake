# The program as a Debian package: `cmake --build build --target package`.
# The program and the link library it loads as ./c_files/main.so live in
# lib/flowmon; bin/flowmon starts it there.
set(FLOW_PREFIX /usr)
set(FLOW_PROGRAM_DIR ${FLOW_PREFIX}/lib/flowmon)
set(FLOW_PACKAGING ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS flowmon RUNTIME DESTINATION lib/flowmon)
install(TARGETS main_so LIBRARY DESTINATION lib/flowmon/c_files)
install(PROGRAMS ${FLOW_PACKAGING}/flowmon.sh DESTINATION bin RENAME flowmon)
configure_file(${FLOW_PACKAGING}/flowmon.desktop.in ${CMAKE_BINARY_DIR}/flowmon.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/flowmon.desktop DESTINATION share/applications)
install(FILES ${FLOW_PACKAGING}/flowmon.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${FLOW_PACKAGING}/70-flowmon-adapters.rules DESTINATION lib/udev/rules.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flowmon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${FLOW_PREFIX})
set(CPACK_PACKAGE_CONTACT "flowmon maintainers <flowmon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Монитор для расходомера АРВЕЛ ТК (исполнения ДИС-7xxK)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Монитор для расходомера АРВЕЛ ТК (исполнения ДИС-7xxK)\n\
Сервисная программа для ультразвукового расходомера АРВЕЛ ТК: измерения,\n\
состояние, архивы с сохранением в файл, настройки и калибровка прибора по\n\
линии RS-485 (Modbus RTU) через USB-адаптер.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libstdc++6 (>= 12), libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), \
libqt6widgets6 (>= 6.4), libqt6charts6 (>= 6.4), qt6-qpa-plugins, libmodbus5 (>= 3.1.6), \
qt6-translations-l10n")
# qt6-translations-l10n: without it Qt's own buttons and menus are in English
# in a window that is Russian everywhere else, so it is no mere recommendation.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${FLOW_PACKAGING}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

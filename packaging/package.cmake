# The program as a Debian package: `cmake --build build --target package`.
# The program and the link library it loads as ./c_files/main.so live in
# lib/flowmon; bin/flowmon starts it there.
set(FLOW_PREFIX /usr)
set(FLOW_PROGRAM_DIR ${FLOW_PREFIX}/lib/flowmon)
set(FLOW_PACKAGING ${CMAKE_CURRENT_LIST_DIR})

# Read-only relocations bound at start (relro is the toolchain's default), as
# Debian builds its binaries; only the two files the package carries.
target_link_options(flowmon PRIVATE -Wl,-z,relro,-z,now)
target_link_options(main_so PRIVATE -Wl,-z,relro,-z,now)
install(TARGETS flowmon RUNTIME DESTINATION lib/flowmon)
# The simulator ships too, so the program can be tried without an instrument:
# the same program under the package's name, installed as a target so that
# it is stripped like the others.
add_executable(flowmon_sim ${PROJECT_SOURCE_DIR}/sim/sim_main.cpp)
target_link_libraries(flowmon_sim PRIVATE flowsim_lib)
set_target_properties(flowmon_sim PROPERTIES OUTPUT_NAME flowmon-sim)
target_link_options(flowmon_sim PRIVATE -Wl,-z,relro,-z,now)
install(TARGETS flowmon_sim RUNTIME DESTINATION bin)
# The collector beside it: it finds c_files/main.so next to itself.
target_link_options(flowmon-collect PRIVATE -Wl,-z,relro,-z,now)
install(TARGETS flowmon-collect RUNTIME DESTINATION lib/flowmon)
file(CREATE_LINK ../lib/flowmon/flowmon-collect ${CMAKE_BINARY_DIR}/flowmon-collect.link SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/flowmon-collect.link DESTINATION bin RENAME flowmon-collect)
# The consumption report for a scheduler needs no device library: in bin.
target_link_options(flowmon-report PRIVATE -Wl,-z,relro,-z,now)
install(TARGETS flowmon-report RUNTIME DESTINATION bin)
install(FILES ${FLOW_PACKAGING}/flowmon-collect.service ${FLOW_PACKAGING}/flowmon-collect.timer
        DESTINATION /lib/systemd/system)
install(TARGETS main_so LIBRARY DESTINATION lib/flowmon/c_files)
install(PROGRAMS ${FLOW_PACKAGING}/flowmon.sh DESTINATION bin RENAME flowmon)
configure_file(${FLOW_PACKAGING}/flowmon.desktop.in ${CMAKE_BINARY_DIR}/flowmon.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/flowmon.desktop DESTINATION share/applications)
install(FILES ${FLOW_PACKAGING}/flowmon.svg DESTINATION share/icons/hicolor/scalable/apps)
# Rendered from the SVG by packaging/icons/render.sh, for menus that take no SVG.
foreach(size 48 64 128 256)
    install(FILES ${FLOW_PACKAGING}/icons/flowmon-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME flowmon.png)
endforeach()
set(FLOW_APPSTREAM_ID example.c_seed_1813db65.flowmon)
configure_file(${FLOW_PACKAGING}/flowmon.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${FLOW_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${FLOW_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${FLOW_PACKAGING}/70-flowmon-adapters.rules DESTINATION lib/udev/rules.d)

# Debian's documents: the copyright file as it is; the changelog (a native
# package's, so changelog.gz) and the manual page gzipped with -9n, which
# leaves out the name and time that would make the bytes differ per build.
set(FLOW_DOC share/doc/flowmon)
set(FLOW_MANUALS flowmon.1 flowmon-sim.1 flowmon-collect.1 flowmon-report.1)
set(FLOW_GZ_DIR ${CMAKE_BINARY_DIR}/package_docs)
set(FLOW_GZ_SOURCES ${FLOW_PACKAGING}/changelog)
set(FLOW_GZIPPED ${FLOW_GZ_DIR}/changelog.gz)
foreach(manual IN LISTS FLOW_MANUALS)
    configure_file(${FLOW_PACKAGING}/${manual} ${CMAKE_BINARY_DIR}/${manual} @ONLY)
    list(APPEND FLOW_GZ_SOURCES ${CMAKE_BINARY_DIR}/${manual})
    list(APPEND FLOW_GZIPPED ${FLOW_GZ_DIR}/${manual}.gz)
endforeach()
set(FLOW_GZ_COPIES ${FLOW_GZ_SOURCES})
list(TRANSFORM FLOW_GZ_COPIES REPLACE "^.*/" "${FLOW_GZ_DIR}/")
add_custom_command(
    OUTPUT ${FLOW_GZIPPED}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FLOW_GZ_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${FLOW_GZ_SOURCES} ${FLOW_GZ_DIR}
    COMMAND gzip -9nf ${FLOW_GZ_COPIES}
    DEPENDS ${FLOW_GZ_SOURCES}
    VERBATIM)
add_custom_target(flow_package_docs ALL DEPENDS ${FLOW_GZIPPED})
install(FILES ${FLOW_PACKAGING}/copyright ${FLOW_GZ_DIR}/changelog.gz DESTINATION ${FLOW_DOC})
list(FILTER FLOW_GZIPPED EXCLUDE REGEX "changelog")
install(FILES ${FLOW_GZIPPED} DESTINATION share/man/man1)
install(FILES ${FLOW_PACKAGING}/collect.ini ${CMAKE_SOURCE_DIR}/docs/COLLECTION.md DESTINATION ${FLOW_DOC})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flowmon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${FLOW_PREFIX})
# The address the commits are made with; packaging/changelog names it too.
set(CPACK_PACKAGE_CONTACT "flowmon maintainers <maintainers@users.noreply.c-seed-1813db65.example>")
# CPack puts the summary first; the description is the rest.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Монитор для расходомера АРВЕЛ ТК (исполнения ДИС-7xxK)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Сервисная программа для многоканального ультразвукового расходомера\n\
АРВЕЛ ТК. Компьютер подключается к линии RS-485 прибора через USB-адаптер\n\
и работает с ним по Modbus RTU: текущие измерения и состояние каналов,\n\
тренд расхода, чтение архивов с сохранением в CSV, настройки прибора,\n\
калибровка, выходы, дозаторы и часы, журнал обмена по линии.\n\
.\n\
Пакет ставит пункт меню и правило udev, открывающее распространённые\n\
USB-адаптеры (FTDI, CH340, CP210x, PL2303) пользователю за компьютером.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libstdc++6 (>= 12), libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), \
libqt6widgets6 (>= 6.4), libqt6charts6 (>= 6.4), qt6-qpa-plugins, libmodbus5 (>= 3.1.6), \
qt6-translations-l10n")
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6sql6 (>= 6.4), libqt6sql6-sqlite (>= 6.4)")
# The collector into a PostgreSQL server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql (>= 6.4)")
# qt6-translations-l10n: without it Qt's own buttons and menus are in English
# in a window that is Russian everywhere else, so it is no mere recommendation.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${FLOW_PACKAGING}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${FLOW_PACKAGING}/strip_notes.cmake)
include(CPack)

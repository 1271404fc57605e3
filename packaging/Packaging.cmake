# Desktop integration and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/zorvalt.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zorvalt.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zorvalt-probe.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME zorvalt)
set(CPACK_PACKAGE_VENDOR "Zorvalt")
set(CPACK_PACKAGE_CONTACT "Seed 1ccf51e4 maintainers <maintainers@users.noreply.c-seed-1ccf51e4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial bench tool for weighing scales on RS-232")
set(CPACK_PACKAGE_DESCRIPTION
    "A serial terminal for service technicians: every received chunk as one log line with\n\
control characters spelled out, modem and traffic lamps, stored port settings, and two\n\
probes that search COM1..COM16 and a list of baud rates for a scale that answers.\n\
zorvalt-probe runs the port list, the searches and the weight readings on the command line.\n\
zorvalt-devsim plays simulated devices on pseudo-terminals.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries come from dpkg-shlibdeps; Qt loads the platform plugin at run time,
# which no linker sees.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_GENERATOR DEB)
include(CPack)

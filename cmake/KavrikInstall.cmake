# What an install puts on the system: the program, its menu entry and its icon in the hicolor
# theme, nothing else of the build. `make install` / `make uninstall` and `make package` (a
# Debian package) use these rules.
include(GNUInstallDirs)

set(kavrik_icon_sizes 16 24 32 48 64 128 256)
set(kavrik_install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${kavrik_icon_sizes})
  list(APPEND kavrik_install_folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The rules form one component, so a test can install them without touching the manifest of a
# real install (install_manifest.txt).
set(KAVRIK_INSTALL_COMPONENT kavrik)

# First of all, note the folders this install is about to create: uninstall removes them again.
install(CODE "set(KAVRIK_INSTALL_FOLDERS \"${kavrik_install_folders}\")
set(KAVRIK_MANIFEST_FOLDER \"${CMAKE_BINARY_DIR}\")"
        COMPONENT ${KAVRIK_INSTALL_COMPONENT})
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KavrikInstallFolders.cmake COMPONENT ${KAVRIK_INSTALL_COMPONENT})

install(TARGETS kavrik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KAVRIK_INSTALL_COMPONENT})

# The menu entry names the installed program, whose path is known only at install time.
install(CODE "set(KAVRIK_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/resources/kavrik.desktop.in\")
set(KAVRIK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(KAVRIK_APPLICATIONS_DIR \"${CMAKE_INSTALL_DATADIR}/applications\")
set(KAVRIK_SCRATCH_FOLDER \"${CMAKE_BINARY_DIR}\")"
        COMPONENT ${KAVRIK_INSTALL_COMPONENT})
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KavrikDesktopEntry.cmake COMPONENT ${KAVRIK_INSTALL_COMPONENT})

foreach(size ${kavrik_icon_sizes})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/assets/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kavrik.png
          COMPONENT ${KAVRIK_INSTALL_COMPONENT})
endforeach()

# The Debian package: `make package` (or cpack in the build folder) writes kavrik_<version>_<arch>.deb.
set(KAVRIK_PACKAGE_MAINTAINER "Kavrik maintainers <maintainers@kavrik.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven application launcher")
set(CPACK_PACKAGE_DESCRIPTION
    "A global hotkey shows a small window with a command line: typing lists matching applications \
(also by the pinyin of Chinese names), and command words reach a calculator, a folder browser, \
file search, a task list and the settings page.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as a plugin, so the library scan cannot see it: the check marks are SVG images.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
# File search runs plocate; without it the rest of the launcher works. The icon theme's index
# is what lets menus find the icon in the hicolor folders. Qt's own catalogues translate the
# texts that come from Qt (standard buttons, prompts); without them those stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "plocate, hicolor-icon-theme, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# Install with the final prefix and a staging DESTDIR, so the menu entry names /usr/bin/kavrik
# rather than a path inside the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package installs the component, so packaging leaves install_manifest.txt, the record of
# make install, alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KAVRIK_INSTALL_COMPONENT};/")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

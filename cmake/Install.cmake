# Where `cmake --install` puts the program for a Linux desktop, and the Debian package built from the same
# rules with `cpack -G DEB`.

install(TARGETS lablix RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvt-lablix)
# The help file sits beside the executable, where the program looks for it.
install(FILES resources/LABLIX.HLP DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvt-lablix)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")")
install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ../${CMAKE_INSTALL_LIBEXECDIR}/kvt-lablix/lablix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lablix\")")

install(FILES resources/kvt-lablix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/kvt-lablix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# AppStream takes screenshots only by web address, and the program has none: the picture travels in the package.
install(FILES resources/screenshots/main-window.png DESTINATION ${CMAKE_INSTALL_DATADIR}/kvt-lablix/screenshots)
set(LABLIX_ICONS ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES resources/diskette.png DESTINATION ${LABLIX_ICONS}/32x32/apps RENAME kvt-lablix.png)
foreach(size 48 64 128 256)
    install(FILES resources/icons/kvt-lablix-${size}.png DESTINATION ${LABLIX_ICONS}/${size}x${size}/apps
            RENAME kvt-lablix.png)
endforeach()
install(FILES resources/icons/kvt-lablix.svg DESTINATION ${LABLIX_ICONS}/scalable/apps)

# Debian keeps manual pages and changelogs compressed, without a time stamp in the file.
find_program(GZIP gzip REQUIRED)
set(LABLIX_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package)
foreach(file lablix.1 changelog)
    add_custom_command(OUTPUT ${LABLIX_PACKAGE_FILES}/${file}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${LABLIX_PACKAGE_FILES}
                       COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/resources/package/${file}
                               > ${LABLIX_PACKAGE_FILES}/${file}.gz
                       DEPENDS resources/package/${file} VERBATIM)
endforeach()
add_custom_target(package-files ALL DEPENDS ${LABLIX_PACKAGE_FILES}/lablix.1.gz ${LABLIX_PACKAGE_FILES}/changelog.gz)
install(FILES ${LABLIX_PACKAGE_FILES}/lablix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES resources/package/copyright ${LABLIX_PACKAGE_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kvt-lablix)

set(CPACK_PACKAGE_NAME kvt-lablix)
set(CPACK_PACKAGE_VENDOR KVT)
set(CPACK_PACKAGE_CONTACT "KVT Lablix developers <lablix@kvt-lablix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "describe the files on diskettes and print their labels")
set(CPACK_PACKAGE_DESCRIPTION
    "KVT Lablix keeps a one-line description for every file on a 3.5-inch diskette,\n\
stored in a Lablix.INI file on the diskette itself, and prints the diskette's\n\
label: a 3.5-inch square with a title, the free space, and every file with its\n\
size, date, time and description.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kvt-lablix.example/)
# The shared libraries' packages, as dpkg-shlibdeps finds them for the built program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window system plugin of Wayland desktops is loaded at run time, so no library dependency names it;
# without it the program runs there only through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libqt6sql6-psql")
# The catalogue's database driver is a plugin too; the shared catalogue's PostgreSQL driver is only
# recommended, since without a server setting it is never loaded.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6sql6-sqlite)
include(CPack)

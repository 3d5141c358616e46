# Installs vesmor where the X11 saver hosts look, with its description for
# the settings program, its manual page and its copyright, and packs it as
# a Debian package: `cpack -G DEB` in the build folder.
set(dist ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${dist})

# The hosts run savers by name from libexec/xscreensaver (xsecurelock by
# full path): the same program, by a link.
file(RELATIVE_PATH to_bin ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver
     ${CMAKE_INSTALL_FULL_BINDIR}/vesmor.scr)
file(CREATE_LINK ${to_bin} ${dist}/vesmor SYMBOLIC)
install(FILES ${dist}/vesmor DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES dist/vesmor.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# mate-screensaver (and xfce4-screensaver) list the savers they find here,
# each naming its program by full path: the prefix is known at install time
# only (the package's is /usr).
install(CODE "set(LIBEXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
  configure_file(${PROJECT_SOURCE_DIR}/dist/vesmor.desktop.in ${dist}/vesmor.desktop @ONLY)")
install(FILES ${dist}/vesmor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
# GNOME's sessions start the companion as a user service, once enabled.
install(CODE "set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(${PROJECT_SOURCE_DIR}/dist/vesmor-idle.service.in ${dist}/vesmor-idle.service @ONLY)")
install(FILES ${dist}/vesmor-idle.service DESTINATION lib/systemd/user)

# Manual page and changelog compressed as Debian ships them (no name or time
# in the gzip header, so the package is the same at every build).
find_program(GZIP gzip REQUIRED)
foreach(pair "vesmor.6x;vesmor.6x.gz" "vesmor-idle.1;vesmor-idle.1.gz"
             "changelog;changelog.Debian.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${dist}/${to}
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/dist/${from} > ${dist}/${to}
    DEPENDS ${PROJECT_SOURCE_DIR}/dist/${from})
  list(APPEND compressed ${dist}/${to})
endforeach()
add_custom_target(dist_files ALL DEPENDS ${compressed})
file(CREATE_LINK vesmor.6x.gz ${dist}/vesmor.scr.6.gz SYMBOLIC)
install(FILES ${dist}/vesmor.6x.gz ${dist}/vesmor.scr.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${dist}/vesmor-idle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/copyright ${dist}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesmor)
install(FILES dist/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vesmor)

set(CPACK_PACKAGE_NAME vesmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "The vesmor developers <vesmor@vesmor.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vesmor.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver | xsecurelock | swayidle")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "seven-segment clock screen saver
vesmor shows the local time, hours, minutes and seconds in 24-hour form,
as six large seven-segment digits drawn with OpenGL, in a new random
colour every second, with one line of credit text near the top. The shown
second changes with the wall clock's.

It runs under xscreensaver (as a GL hack, also in the settings program's
preview), mate-screensaver and xsecurelock, natively on Wayland compositors
(started by an idle daemon such as swayidle; on GNOME by its companion
vesmor-idle, a user service), and by hand as a full-screen saver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)
set(CPACK_VESMOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)

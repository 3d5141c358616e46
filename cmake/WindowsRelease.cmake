# The Windows release, packed by CPack from the Windows build
# (`cpack` in the build folder, or the `package` target):
#   vesmor-VERSION-win64.zip        vesmor.scr, LICENSE and README.txt
#   vesmor-VERSION-win64-setup.exe  the installer (dist/windows/NSIS.template.in)
# Both are reproducible: the files in them carry the commit's time (or
# $SOURCE_DATE_EPOCH's, see CPackOptions.cmake), never the build's.
install(FILES LICENSE DESTINATION .)
configure_file(dist/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
# The installer keeps each file's time, which the archives take from
# SOURCE_DATE_EPOCH themselves.
install(CODE [[
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    foreach(f vesmor.scr LICENSE README.txt)
      execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH}
                              $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${f}
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])

set(CPACK_PACKAGE_NAME vesmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vesmor developers")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vesmor.example/)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES OFF)  # already stripped by the link
# Our own installer script, in place of CPack's.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/dist/windows)
set(CPACK_VESMOR_ICON ${PROJECT_SOURCE_DIR}/res/vesmor.ico)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)
set(CPACK_VESMOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)

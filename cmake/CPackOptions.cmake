# Read by cpack for each generator.

# The time every file in a package carries, so that two builds of one
# commit pack to identical files: the caller's, else a fixed one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} 1767225600)  # 2026-01-01 00:00 UTC
endif()

if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  # Without these CPack still makes the package, with no Depends at all,
  # which apt installs without a word on a machine that lacks the libraries.
  find_program(VESMOR_FILE file)
  find_program(VESMOR_SHLIBDEPS dpkg-shlibdeps)
  if(NOT VESMOR_FILE OR NOT VESMOR_SHLIBDEPS)
    message(FATAL_ERROR "The package's dependencies cannot be computed: install "
                        "file and dpkg-dev (scripts/setup package).")
  endif()
endif()

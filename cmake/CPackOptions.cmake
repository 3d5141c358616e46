# Read by cpack for each generator.

# The time every file in a package carries, so that two builds of one
# commit pack to identical files: the caller's, else the commit's, else a
# fixed one (sources without git).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_VESMOR_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 1767225600)  # 2026-01-01 00:00 UTC
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  # Without these CPack still makes the package, with no Depends at all,
  # which apt installs without a word on a machine that lacks the libraries.
  foreach(tool file dpkg-shlibdeps)
    find_program(VESMOR_${tool} ${tool})
    set(works 1)
    if(VESMOR_${tool})
      execute_process(COMMAND ${VESMOR_${tool}} --version RESULT_VARIABLE works
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT works EQUAL 0)
      message(FATAL_ERROR "The package's dependencies cannot be computed without "
                          "${tool}: install file and dpkg-dev (scripts/setup package).")
    endif()
  endforeach()
endif()

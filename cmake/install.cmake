# Installation like any Unix tool, and the Debian package built from it with
# cpack. Each program installs itself (kolv in ranking/CMakeLists.txt, kolv-import in
# import/CMakeLists.txt); every
# manual page in man/ is installed here, compressed as Debian keeps them.

set(kolv_package_release 1)
set(KOLV_PACKAGE_VERSION ${PROJECT_VERSION}-${kolv_package_release})

# The maintainer as Debian's own tools find one: DEBFULLNAME and DEBEMAIL
# (or NAME and EMAIL); else the builder's git identity; else kolv at this
# machine's name, never root (lintian refuses root).
function(kolv_git_identity key result)
  set(${result} "" PARENT_SCOPE)
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} config ${key} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
      set(${result} "${value}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
function(kolv_default_maintainer result)
  foreach(source "$ENV{DEBFULLNAME}" "$ENV{NAME}")
    if(NOT DEFINED name AND NOT source STREQUAL "")
      set(name "${source}")
    endif()
  endforeach()
  foreach(source "$ENV{DEBEMAIL}" "$ENV{EMAIL}")
    if(NOT DEFINED email AND NOT source STREQUAL "")
      set(email "${source}")
    endif()
  endforeach()
  if(NOT DEFINED email)
    kolv_git_identity(user.email git_email)
    kolv_git_identity(user.name git_name)
    if(NOT git_email STREQUAL "")
      set(email "${git_email}")
      if(NOT DEFINED name AND NOT git_name STREQUAL "")
        set(name "${git_name}")
      endif()
    endif()
  endif()
  if(NOT DEFINED name)
    set(name "kolv maintainers")
  endif()
  if(NOT DEFINED email)
    cmake_host_system_information(RESULT host QUERY FQDN)
    set(email "kolv@${host}")
  endif()
  set(${result} "${name} <${email}>" PARENT_SCOPE)
endfunction()
kolv_default_maintainer(kolv_maintainer)
set(KOLV_PACKAGE_MAINTAINER "${kolv_maintainer}" CACHE STRING
  "Maintainer named in the Debian package, as \"Name <address>\"")

# Files made at build time and installed compressed: gzip -9n, no name or time
# stamp, as Debian asks of manual pages, changelogs and larger documents.
find_program(KOLV_GZIP gzip)
set(kolv_compressed_dir ${PROJECT_BINARY_DIR}/compressed)
set(kolv_compressed_files)
function(kolv_install_compressed source name destination)
  if(NOT KOLV_GZIP)
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
    return()
  endif()
  set(copy ${kolv_compressed_dir}/${destination}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${KOLV_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY kolv_compressed_files ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

# The manual pages: a new page in man/ is installed with the others.
file(GLOB kolv_manual_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(page ${kolv_manual_pages})
  get_filename_component(page_name ${page} NAME)
  string(REGEX MATCH "[1-9]$" section ${page_name})
  kolv_install_compressed(${page} ${page_name} ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# For users: the guide, the sample flow file, the licence in Debian's
# machine-readable form, and the package's changelog.
kolv_install_compressed(${PROJECT_SOURCE_DIR}/docs/user-guide.md user-guide.md ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE kolv_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" kolv_copyright_line "${kolv_license}")
set(KOLV_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${kolv_license}" "Permission" kolv_permission_at)
string(SUBSTRING "${kolv_license}" ${kolv_permission_at} -1 kolv_license_text)
string(STRIP "${kolv_license_text}" kolv_license_text)
string(REPLACE "\n\n" "\n.\n" kolv_license_text "${kolv_license_text}")
string(REPLACE "\n" "\n " kolv_license_text " ${kolv_license_text}")
set(KOLV_LICENSE_TEXT "${kolv_license_text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
kolv_install_compressed(${PROJECT_BINARY_DIR}/debian/changelog.Debian changelog.Debian ${CMAKE_INSTALL_DOCDIR})

# kolv is not uploaded to Debian: its first changelog entry closes no ITP bug.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kolv)

get_property(kolv_compressed GLOBAL PROPERTY kolv_compressed_files)
add_custom_target(kolv_compressed_documents ALL DEPENDS ${kolv_compressed})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KOLV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rank the years of a monthly streamflow record by annual total")
set(CPACK_PACKAGE_DESCRIPTION
  "kolv is an interactive console utility for water-resources work. It asks
for the names of flow files, each holding one line per year with the year
and its twelve monthly flows in fixed columns, adds up every year and writes
a ranked file NAME.KLV in the same columns, the years from the lowest annual
total to the highest. The names may be typed or piped in from a script.
Beside it, kolv-report says how dependable each year and each month is,
fits frequency distributions with confidence intervals and screens the
record (text, CSV, JSON, charts and an HTML page), and kolv-import makes
flow files from the daily records that agencies publish.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The package holds what `cmake --install` puts in place, under /usr (the
# DEB generator's prefix; set here, it would also move the source package).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOLV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${kolv_package_release})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The C and C++ run-time libraries are the only dependencies; let
# dpkg-shlibdeps name them with the versions this build needs. It works only
# where dpkg itself does, and cpack needs file(1) to find the binaries for
# it; elsewhere, what it names for a g++ 12 or a clang 14 build on Debian 12.
find_program(KOLV_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(KOLV_DPKG dpkg)
find_program(KOLV_FILE file)
set(kolv_shlibdeps_works FALSE)
if(KOLV_DPKG_SHLIBDEPS AND KOLV_DPKG AND KOLV_FILE)
  execute_process(COMMAND ${KOLV_DPKG} --print-architecture
    RESULT_VARIABLE kolv_dpkg_result OUTPUT_QUIET ERROR_QUIET)
  if(kolv_dpkg_result EQUAL 0)
    set(kolv_shlibdeps_works TRUE)
  endif()
endif()
if(kolv_shlibdeps_works)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12)")
  # kolv-import reads HYDAT databases with SQLite.
  if(KOLV_BUILD_IMPORT)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsqlite3-0 (>= 3.7.15)")
  endif()
endif()

# `package_source` packs what git tracks, nothing of the build trees in the
# source folder or beside it.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME kolv-${PROJECT_VERSION})
find_package(Git QUIET)
if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  # Everything the tree holds that git does not track is left out, one
  # name at a time.
  execute_process(COMMAND ${GIT_EXECUTABLE} ls-files --others --directory
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE kolv_untracked OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE kolv_git_result ERROR_QUIET)
endif()
# The patterns are read twice (here and from CPackSourceConfig.cmake), so a
# character is matched literally in brackets, never behind a backslash.
function(kolv_literal_pattern text result)
  string(REGEX REPLACE "([.+*?()|$])" "[\\1]" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()
kolv_literal_pattern("${PROJECT_SOURCE_DIR}" kolv_source_pattern)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/[.]git$" "^${kolv_source_pattern}/build/"
  "^${kolv_source_pattern}/examples/.*[.]KLV$")
if(kolv_git_result EQUAL 0 AND NOT kolv_untracked STREQUAL "")
  string(REPLACE "\n" ";" kolv_untracked "${kolv_untracked}")
  foreach(path ${kolv_untracked})
    string(REGEX REPLACE "/$" "" path "${path}")
    kolv_literal_pattern("${path}" path)
    list(APPEND CPACK_SOURCE_IGNORE_FILES "^${kolv_source_pattern}/${path}(/|$)")
  endforeach()
endif()

include(CPack)

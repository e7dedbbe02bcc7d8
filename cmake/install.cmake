# Installation like any Unix tool, and the Debian package built from it with
# cpack. The program itself is installed by ranking/CMakeLists.txt.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/man/kolv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# CMAKE_INSTALL_DOCDIR is share/doc/kolv.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(KOLV_PACKAGE_MAINTAINER "kolv maintainers <maintainers@users.noreply.c-seed-a152d5c0.example>"
  CACHE STRING "Maintainer named in the Debian package")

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
total to the highest. The names may be typed or piped in from a script.")
# The package holds what `cmake --install` puts in place, under /usr (the
# DEB generator's prefix; set here, it would also move the source package).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOLV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The C and C++ run-time libraries are the only dependencies; let
# dpkg-shlibdeps name them with the versions this build needs. It works only
# where dpkg itself does, and cpack needs file(1) to find the binaries for
# it; elsewhere, what it names for a g++ 12 or a clang 14 build on Debian 12
# (only clang's links libgcc_s).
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
  # kolv asks nothing of the C++ run-time library at run time: the C library is all it needs.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
endif()

# `package_source` packs the sources, not the build trees beside them.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git$" "/\\.git/" "/build/")

include(CPack)

# The Debian package: `make deb`, or `cpack -G DEB` in a configured build
# directory, writes zembrak_<version>_<arch>.deb with the program, its manual
# page (compressed, as Debian keeps them) and the copyright file. The library,
# its headers and its CMake package are for `cmake --install` only.
#
# The package's files form their own install component, left out of a plain
# `cmake --install`, which installs the manual page uncompressed.
include(GNUInstallDirs)

find_program(ZEMBRAK_GZIP gzip)
if(NOT TARGET zembrak OR NOT ZEMBRAK_GZIP
   OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/docs/zembrak.1)
  return()
endif()

# -n keeps the file's name and time out of the header, so the same page
# always compresses to the same bytes.
set(ZEMBRAK_MAN_GZ ${CMAKE_CURRENT_BINARY_DIR}/zembrak.1.gz)
add_custom_command(OUTPUT ${ZEMBRAK_MAN_GZ}
  COMMAND ${ZEMBRAK_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/zembrak.1
          > ${ZEMBRAK_MAN_GZ}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/zembrak.1
  COMMENT "Compressing the manual page for the package")
add_custom_target(zembrak_man_gz ALL DEPENDS ${ZEMBRAK_MAN_GZ})

install(TARGETS zembrak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${ZEMBRAK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT deb EXCLUDE_FROM_ALL)
# The copyright file in Debian's machine-readable form, its licence the
# tree's LICENSE: the copyright line, then the rest, each line indented by
# a blank and an empty one written " .".
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(ZEMBRAK_COPYRIGHT)
set(ZEMBRAK_LICENSE)
foreach(line IN LISTS licence)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(ZEMBRAK_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(ZEMBRAK_COPYRIGHT)
    if(line STREQUAL "")
      string(APPEND ZEMBRAK_LICENSE " .\n")
    else()
      string(APPEND ZEMBRAK_LICENSE " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" ZEMBRAK_LICENSE "${ZEMBRAK_LICENSE}")
string(REGEX REPLACE "\n$" "" ZEMBRAK_LICENSE "${ZEMBRAK_LICENSE}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in
  ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

# The package is the project's own; whoever builds one for others names
# themselves with Debian's DEBFULLNAME and DEBEMAIL, or with this variable.
set(maintainer "The zembrak developers <zembrak@localhost>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  string(STRIP "${maintainer}" maintainer)
endif()
set(ZEMBRAK_MAINTAINER "${maintainer}"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zembrak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZEMBRAK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "builds the atomic coordinates of single-walled nanotubes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "zembrak asks a few questions on the console and builds carbon, silicon
and boron nanotubes of a chosen chiral vector, bond length and length,
with an exact curved geometry. It writes the atoms as an XYZ file, for
Aviz and other molecular viewers, and a table of the tubes.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME zembrak)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZEMBRAK_MAINTAINER})
# The C and C++ runtimes the program links, with their versions, as
# dpkg-shlibdeps reads them from the program; without that tool, the names
# alone.
find_program(ZEMBRAK_SHLIBDEPS dpkg-shlibdeps)
if(ZEMBRAK_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-ase")
include(CPack)

# Install rules and the CMake package, so that another project can write
#   find_package(zembrak REQUIRED)
#   target_link_libraries(app PRIVATE zembrak::zembrak)
# against an installed copy. Included from the top-level CMakeLists.txt after
# every target is defined.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Users of the installed headers need the language level the library is
# built with; the warning and sanitizer flags stay private to this build.
target_compile_features(zembrak_lib PUBLIC cxx_std_20)

if(TARGET zembrak)
  install(TARGETS zembrak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS zembrak_lib EXPORT zembrakTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Only the face is installed: the headers of include/zembrak/, as they are,
# in <prefix>/include/zembrak/, so that `-I<prefix>/include` and
# `#include <zembrak/zembrak.h>` is all a host needs; the tree includes them
# by the same names. Configure refuses a face header that includes a header
# of the tree outside the face: that header would be missing when installed.
file(GLOB ZEMBRAK_FACE_HEADERS CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/include/zembrak/*.h)
foreach(header ${ZEMBRAK_FACE_HEADERS})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  string(REGEX MATCHALL "#include \"[^\"]*\"" includes "${text}")
  foreach(line ${includes})
    string(REGEX REPLACE "#include \"(.*)\"" "\\1" included "${line}")
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include/${included})
      message(FATAL_ERROR "${header} includes ${included}, which is not "
                          "installed with the face")
    endif()
  endforeach()
endforeach()
install(FILES ${ZEMBRAK_FACE_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zembrak)

# pkg-config's file: `pkg-config --cflags --libs zembrak` with
# <libdir>/pkgconfig on PKG_CONFIG_PATH. The prefix is found from the file's
# own place, so the file is right under whatever prefix it is installed.
file(RELATIVE_PATH ZEMBRAK_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZEMBRAK_PC_UP "${ZEMBRAK_PC_UP}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zembrak.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/zembrak.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zembrak.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/docs/zembrak.1)
  install(FILES docs/zembrak.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(ZEMBRAK_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zembrak)
install(EXPORT zembrakTargets NAMESPACE zembrak::
  DESTINATION ${ZEMBRAK_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/zembrakConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zembrakConfig.cmake
  INSTALL_DESTINATION ${ZEMBRAK_CMAKEDIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/zembrakConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/zembrakConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/zembrakConfigVersion.cmake
  DESTINATION ${ZEMBRAK_CMAKEDIR})

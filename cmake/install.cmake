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

# Headers keep their folder, so "base/class_nanotube.h" resolves the same
# way installed as in the source tree.
foreach(folder base driver dialog geometry output zembrak)
  file(GLOB headers CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(headers)
    install(FILES ${headers}
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zembrak/${folder})
  endif()
endforeach()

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

# Installs the build into a fresh prefix and imports the package from there,
# outside the build tree, as a user's script would after `cmake --install`.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DSITEDIR=... -DPYTHON=...
#   -DVERSION=... -P install_test.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${SITEDIR}
    ${PYTHON} -c "import zembrak; assert zembrak.__file__.startswith('${PREFIX}/'), zembrak.__file__; assert zembrak.nanotube('C', 5, 5).natoms == 310; assert zembrak.__version__ == '${VERSION}', zembrak.__version__"
  WORKING_DIRECTORY ${PREFIX}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the installed package does not import from ${PREFIX}/${SITEDIR}")
endif()

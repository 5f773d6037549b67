# Installs the build into a fresh prefix and imports the package from there,
# outside the build tree, as a user's script would after `cmake --install`.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DSITEDIR=... -DPYTHON=...
#   -DVERSION=... -DCHOSEN=0|1 -P install_test.cmake
# Then, unless the place was chosen at configure time, installs into a
# user's base (as --prefix ~/.local does) and imports from there with no
# PYTHONPATH: the package must land where the interpreter looks. A run that
# passes removes both installs; one that fails leaves them to look at.
include(${CMAKE_CURRENT_LIST_DIR}/../tests/installinto.cmake)
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-script)
zembrak_install_into(${BUILD_DIR} ${PREFIX} "" ${PREFIX}-script)
if(installed)
  message(FATAL_ERROR "installing the build failed")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${SITEDIR}
    ${PYTHON} -c "import zembrak; assert zembrak.__file__.startswith('${PREFIX}/'), zembrak.__file__; assert zembrak.nanotube('C', 5, 5).natoms == 310; assert zembrak.__version__ == '${VERSION}', zembrak.__version__"
  WORKING_DIRECTORY ${PREFIX}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the installed package does not import from ${PREFIX}/${SITEDIR}")
endif()

execute_process(COMMAND ${PYTHON} -c "import site, sys; sys.exit(not site.ENABLE_USER_SITE)"
  RESULT_VARIABLE nousersite OUTPUT_QUIET ERROR_QUIET)
if(CHOSEN OR nousersite)
  file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-script)
  return()
endif()
set(userbase ${PREFIX}-userbase)
file(REMOVE_RECURSE ${userbase} ${userbase}-script)
zembrak_install_into(${BUILD_DIR} ${userbase} "" ${userbase}-script
  ENV PYTHONUSERBASE=${userbase})
if(installed)
  message(FATAL_ERROR "installing the build into a user's base failed")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH PYTHONUSERBASE=${userbase}
    ${PYTHON} -c "import zembrak; assert zembrak.__file__.startswith('${userbase}/'), zembrak.__file__"
  WORKING_DIRECTORY ${userbase}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "installed into the user's base ${userbase}, the package is not found there")
endif()
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-script ${userbase} ${userbase}-script)

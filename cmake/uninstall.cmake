# Removes what an install of this project put in place: every file the
# list MANIFEST names (the build's install_manifest.txt, which each
# `cmake --install` of the build writes), under $DESTDIR when it is set, as
# for the install. Then the directories of the project's own (named
# zembrak: its headers, its CMake package, its Python package, with the
# byte code Python left there) once nothing else is left in them. A file
# already gone is named and passed over; one that cannot be removed fails
# the run, after the others are tried.
#   cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing was installed "
                      "from this build (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
set(destdir "$ENV{DESTDIR}")

set(failed)
set(directories)
foreach(file IN LISTS files)
  set(path "${destdir}${file}")
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Already gone: ${path}")
    continue()
  endif()
  file(REMOVE "${path}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    list(APPEND failed "${path}")
    continue()
  endif()
  message(STATUS "Removed: ${path}")
  get_filename_component(directory "${path}" DIRECTORY)
  list(APPEND directories "${directory}")
endforeach()

list(REMOVE_DUPLICATES directories)
foreach(directory IN LISTS directories)
  get_filename_component(name "${directory}" NAME)
  if(NOT name STREQUAL "zembrak")
    continue()
  endif()
  # What Python compiled from the package's own modules.
  file(GLOB bytecode "${directory}/__pycache__/*.pyc")
  file(GLOB other "${directory}/__pycache__/*")
  if(bytecode AND bytecode STREQUAL other)
    file(REMOVE_RECURSE "${directory}/__pycache__")
  endif()
  file(GLOB left LIST_DIRECTORIES true "${directory}/*")
  if(NOT left AND NOT IS_SYMLINK "${directory}")
    file(REMOVE_RECURSE "${directory}")
    message(STATUS "Removed: ${directory}/")
  endif()
endforeach()

if(failed)
  list(JOIN failed "\n  " names)
  message(FATAL_ERROR "cannot remove (run as the user who installed):\n  "
                      "${names}")
endif()

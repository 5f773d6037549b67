# `make uninstall` (cmake/uninstall.cmake) on an install of its own in a
# scratch directory under TMPDIR, put there with DESTDIR: every file of the
# list goes, under DESTDIR; the project's own directories go once empty,
# the Python package's with the byte code Python left in it; a directory
# shared with others stays, and so does anything the list does not name.
# Run as: cmake -DSCRIPT=cmake/uninstall.cmake -P uninstall_test.cmake
cmake_minimum_required(VERSION 3.25)

set(tmp "$ENV{TMPDIR}")
if(tmp STREQUAL "")
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 10 tag)
set(work "${tmp}/zembrak-uninstall-${tag}")
set(root "${work}/dest dir")
set(prefix "/the prefix")

function(fail text)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${text}")
endfunction()

set(listed
  bin/zembrak
  include/zembrak/zembrak.h
  include/zembrak/error.h
  lib/pkgconfig/zembrak.pc
  lib/python3/dist-packages/zembrak/__init__.py)
set(kept
  lib/pkgconfig/other.pc
  share/doc/notes.txt)
set(manifest "")
foreach(file IN LISTS listed kept)
  file(WRITE "${root}${prefix}/${file}" "x")
endforeach()
foreach(file IN LISTS listed)
  string(APPEND manifest "${prefix}/${file}\n")
endforeach()
# Listed, but gone already: said and passed over.
string(APPEND manifest "${prefix}/share/man/man1/zembrak.1\n")
file(WRITE "${root}${prefix}/lib/python3/dist-packages/zembrak/__pycache__/__init__.cpython-311.pyc" "x")
file(WRITE "${work}/install_manifest.txt" "${manifest}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${root}"
    ${CMAKE_COMMAND} -DMANIFEST=${work}/install_manifest.txt -P ${SCRIPT}
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(failed)
  fail("uninstall failed:\n${out}\n${err}")
endif()
foreach(file IN LISTS listed)
  if(EXISTS "${root}${prefix}/${file}")
    fail("${file} is still there")
  endif()
endforeach()
foreach(gone include/zembrak lib/python3/dist-packages/zembrak)
  if(EXISTS "${root}${prefix}/${gone}")
    fail("the directory ${gone} is still there")
  endif()
endforeach()
foreach(file IN LISTS kept)
  if(NOT EXISTS "${root}${prefix}/${file}")
    fail("${file}, which the list does not name, was removed")
  endif()
endforeach()
if(NOT out MATCHES "Already gone: [^\n]*/share/man/man1/zembrak.1")
  fail("the file already gone is not named:\n${out}")
endif()

# Without a list there is nothing to uninstall, and the run says so.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${work}/none.txt -P ${SCRIPT}
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT failed OR NOT err MATCHES "nothing[ \n]+was[ \n]+installed")
  fail("a missing list is not refused: ${err}")
endif()
file(REMOVE_RECURSE "${work}")

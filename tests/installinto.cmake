# zembrak_install_into(<build dir> <prefix> <config> <scratch dir> [ENV ...])
# installs the build tree into <prefix> as `cmake --install` does, but
# keeps the list of the files it installed in <scratch dir> rather than in
# the build tree's install_manifest.txt, which belongs to the user's own
# `make install` and which `make uninstall` reads. The tree's install script
# is run from a copy in <scratch dir> that writes its list there; ENV names
# variables (NAME=value) to run it with; an empty <config> leaves the
# configuration to the script, as --install without --config does. Sets
# `installed` to 0 on success.
function(zembrak_install_into build_dir prefix config scratch)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "ENV")
  file(READ "${build_dir}/cmake_install.cmake" script)
  set(written "\"${build_dir}/\${CMAKE_INSTALL_MANIFEST}\"")
  string(REPLACE "${written}" "\"${scratch}/\${CMAKE_INSTALL_MANIFEST}\""
         patched "${script}")
  if(patched STREQUAL script)
    message(FATAL_ERROR "${build_dir}/cmake_install.cmake does not write "
                        "its manifest as ${written}: no install into a "
                        "prefix of a test can keep the user's")
  endif()
  set(configured)
  if(NOT config STREQUAL "")
    set(configured "-DCMAKE_INSTALL_CONFIG_NAME=${config}")
  endif()
  set(usersmanifest "${build_dir}/install_manifest.txt")
  set(before "(none)")
  if(EXISTS "${usersmanifest}")
    file(SHA256 "${usersmanifest}" before)
  endif()
  file(MAKE_DIRECTORY "${scratch}")
  file(WRITE "${scratch}/cmake_install.cmake" "${patched}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${arg_ENV}
      ${CMAKE_COMMAND} "-DCMAKE_INSTALL_PREFIX=${prefix}" ${configured}
      -P "${scratch}/cmake_install.cmake"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed)
    message("installing into ${prefix} failed:\n${out}\n${err}")
  endif()
  set(after "(none)")
  if(EXISTS "${usersmanifest}")
    file(SHA256 "${usersmanifest}" after)
  endif()
  if(NOT before STREQUAL after)
    message("installing into ${prefix} changed ${usersmanifest}")
    set(failed 1)
  endif()
  set(installed ${failed} PARENT_SCOPE)
endfunction()

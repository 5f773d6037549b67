# Installs the build tree into a fresh prefix under TMPDIR, then builds and
# runs examples/consumer against that prefix alone, as a user of the
# installed library would. CHECK says how:
#   package    the installed headers are exactly the face's, byte for byte,
#              each compiles alone; the installed archive holds none of the
#              program's own units (nm); the consumer built with the plain line
#              g++ -std=c++20 -I<prefix>/include main.cc -L<prefix>/lib -lzembrak
#              and through the CMake package (find_package(zembrak)); the
#              README's program of the face (README) by the plain line
#   pkgconfig  the consumer built with `pkg-config --cflags --libs zembrak`
#              (PKGCONFIG, the program; skipped when there is none) by the
#              shell line the README gives for a prefix with a blank
# The prefix holds a blank, as a user's directory may.
# Run by ctest as
#   cmake -DCHECK=... -DBUILD_DIR=... -DSOURCE_DIR=... -DSOURCE_TREE=...
#         -DREADME=... -DNM=... -DCONFIG=...
#         -DGENERATOR=... -DCXX=... -DBINDIR=... -DLIBDIR=... -DMANDIR=...
#         -DPKGCONFIG=... -P install_consumer_test.cmake
cmake_minimum_required(VERSION 3.25)

if(CHECK STREQUAL "pkgconfig" AND NOT PKGCONFIG)
  message("skipped: pkg-config is not installed (on Debian: pkg-config)")
  return()
endif()

set(tmp "$ENV{TMPDIR}")
if(tmp STREQUAL "")
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 10 tag)
set(work "${tmp}/zembrak-install-${CHECK}-${tag}")
set(prefix "${work}/the prefix")
file(MAKE_DIRECTORY "${work}")

# Every failure removes the scratch tree first.
function(fail text)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${text}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Runs the consumer built at `program`: it writes a carbon (5,5) tube of
# length 2, 2 atoms x 5 positions x 3 layers, and its table.
function(runconsumer program)
  set(xyz "${work}/tube.xyz")
  file(REMOVE "${xyz}" "${xyz}.info")
  run("${program}" "${xyz}")
  if(NOT out MATCHES "^atoms 30 radius 3\\.4273\n$")
    fail("unexpected output of ${program}: ${out}")
  endif()
  file(READ "${xyz}" head LIMIT 4 HEX)
  if(NOT head STREQUAL "33300d0a")
    fail("${xyz} does not begin with \"30\\r\\n\" (hex ${head})")
  endif()
  if(NOT EXISTS "${xyz}.info")
    fail("${xyz}.info was not written")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/installinto.cmake)
zembrak_install_into(${BUILD_DIR} "${prefix}" "${CONFIG}" "${work}/script")
if(installed)
  fail("installing the build into ${prefix} failed")
endif()
set(main "${SOURCE_DIR}/main.cc")

if(CHECK STREQUAL "pkgconfig")
  run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig"
      ${PKGCONFIG} --cflags --libs zembrak)
  string(STRIP "${out}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The flags name the installed include root and library, wherever the
  # prefix is.
  set(includes)
  foreach(flag ${flags})
    if(flag MATCHES "^-I(.*)")
      file(REAL_PATH "${CMAKE_MATCH_1}" found)
      list(APPEND includes "${found}")
    endif()
  endforeach()
  file(REAL_PATH "${prefix}/include" want)
  if(NOT includes STREQUAL want)
    fail("pkg-config gives the include roots '${includes}', not ${want}")
  endif()
  # As a user types it: pkg-config escapes the blank of the prefix, which
  # only a shell that reads its output again (eval) takes as one word.
  run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig"
      sh -c [[flags=$("$2" --cflags --libs zembrak) &&
              eval "\"\$0\" -std=c++20 \"\$1\" $flags -o \"\$3\""]]
      ${CXX} "${main}" ${PKGCONFIG} "${work}/consumer")
  runconsumer("${work}/consumer")
  file(REMOVE_RECURSE "${work}")
  message(STATUS "pkg-config's flags build and run a consumer")
  return()
endif()

foreach(f ${BINDIR}/zembrak ${MANDIR}/man1/zembrak.1 ${LIBDIR}/libzembrak.a
          ${LIBDIR}/pkgconfig/zembrak.pc
          ${LIBDIR}/cmake/zembrak/zembrakConfig.cmake
          ${LIBDIR}/cmake/zembrak/zembrakConfigVersion.cmake)
  if(NOT EXISTS "${prefix}/${f}")
    fail("not installed: ${f}")
  endif()
endforeach()

# The face and the vocabulary it hands out, nothing of the units below it:
# the headers of the tree's include/zembrak/, byte for byte.
file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/*")
list(SORT headers)
file(GLOB_RECURSE face RELATIVE "${SOURCE_TREE}/include"
     "${SOURCE_TREE}/include/*")
list(SORT face)
if(NOT headers STREQUAL face)
  fail("installed headers: ${headers}\nthe face's: ${face}")
endif()
foreach(header ${headers})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    "${prefix}/include/${header}" "${SOURCE_TREE}/include/${header}"
    RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    fail("the installed ${header} is not the tree's")
  endif()
endforeach()
# The archive a host links holds the library alone: nothing of the console
# dialog, the terminal report or the program's report of a failure.
if(NM)
  run(${NM} -C --defined-only "${prefix}/${LIBDIR}/libzembrak.a")
  string(REGEX MATCHALL "zembrak::(CreateNanoTubeFromInput|listinput|terminalreport|fatal)::[^\n(]*"
         found "${out}")
  if(found)
    list(REMOVE_DUPLICATES found)
    fail("the installed archive holds the program's own units: ${found}")
  endif()
endif()
# Each stands alone on the include root, warning-free.
foreach(header ${headers})
  file(WRITE "${work}/alone.cc" "#include <${header}>\n")
  run(${CXX} -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only
      "-I${prefix}/include" "${work}/alone.cc")
endforeach()

# A warning, sanitizer or rounding flag in the exported interface would be
# forced on every program that links the library.
file(GLOB targetfiles "${prefix}/${LIBDIR}/cmake/zembrak/zembrakTargets*.cmake")
foreach(f ${targetfiles})
  file(READ "${f}" text)
  if(text MATCHES "-W[a-z]|-fsanitize|-ffp-contract")
    fail("build flags leak into ${f}")
  endif()
endforeach()

run(${CXX} -std=c++20 "-I${prefix}/include" "${main}"
    "-L${prefix}/${LIBDIR}" -lzembrak -o "${work}/plain")
runconsumer("${work}/plain")

# The README's program, as a reader copies it, against the same prefix.
file(READ "${README}" readme)
string(REGEX MATCH "\n```cpp\n(#include <zembrak/zembrak.h>[^`]*)```" block
       "${readme}")
if(NOT block)
  fail("${README} shows no program of the face")
endif()
file(WRITE "${work}/readme.cc" "${CMAKE_MATCH_1}")
run(${CXX} -std=c++20 -Wall -Wextra -Werror "-I${prefix}/include"
    "${work}/readme.cc" "-L${prefix}/${LIBDIR}" -lzembrak -o "${work}/readme")
execute_process(COMMAND "${work}/readme" WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^30 atoms, radius 3\\.4273, "
   OR NOT EXISTS "${work}/tube.xyz.info")
  fail("the README's program: status ${rc}\n${out}${err}")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B "${work}/build" -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_PREFIX_PATH=${prefix}")
file(STRINGS "${work}/build/CMakeCache.txt" found REGEX "^zembrak_DIR:"
     ENCODING UTF-8)
if(NOT found STREQUAL "zembrak_DIR:PATH=${prefix}/${LIBDIR}/cmake/zembrak")
  fail("the package was found elsewhere: ${found}")
endif()
run(${CMAKE_COMMAND} --build "${work}/build" --config ${CONFIG})
find_program(consumer consumer PATHS "${work}/build"
             PATH_SUFFIXES ${CONFIG} NO_DEFAULT_PATH NO_CACHE)
if(NOT consumer)
  fail("the CMake build of the consumer made no program")
endif()
runconsumer("${consumer}")

file(REMOVE_RECURSE "${work}")
message(STATUS "the installed face builds and runs a consumer, by the plain "
               "compiler line and by the CMake package")

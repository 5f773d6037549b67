# Installs the build tree into a fresh prefix, then configures, builds and
# runs examples/consumer against that prefix alone, as a user of the installed
# package would. Run by ctest as
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCONFIG=...
#         -DGENERATOR=... -DCXX=... -DBINDIR=... -DLIBDIR=... -DMANDIR=...
#         -P install_consumer_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})
foreach(f ${BINDIR}/zembrak ${MANDIR}/man1/zembrak.1 ${LIBDIR}/libzembrak.a
          include/zembrak/base/class_nanotube.h
          include/zembrak/geometry/tubebuilder.h
          include/zembrak/output/OutputBuilder.h
          include/zembrak/zembrak/zembrak.h
          include/zembrak/base/error.h
          ${LIBDIR}/cmake/zembrak/zembrakConfig.cmake
          ${LIBDIR}/cmake/zembrak/zembrakConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# A warning or sanitizer flag in the exported interface would be forced on
# every program that links the library.
file(GLOB targetfiles ${prefix}/${LIBDIR}/cmake/zembrak/zembrakTargets*.cmake)
foreach(f ${targetfiles})
  file(READ ${f} text)
  if(text MATCHES "-W[a-z]|-fsanitize")
    message(FATAL_ERROR "build flags leak into ${f}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${prefix})
file(STRINGS ${WORK_DIR}/build/CMakeCache.txt found REGEX "^zembrak_DIR:"
     ENCODING UTF-8)
if(NOT found STREQUAL "zembrak_DIR:PATH=${prefix}/${LIBDIR}/cmake/zembrak")
  message(FATAL_ERROR "the package was found elsewhere: ${found}")
endif()
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --config ${CONFIG})

find_program(consumer consumer PATHS ${WORK_DIR}/build
             PATH_SUFFIXES ${CONFIG} NO_DEFAULT_PATH REQUIRED)
run(${consumer} ${WORK_DIR}/tube.xyz)
if(NOT out MATCHES "^atoms 30 radius 3\\.4273\n$")
  message(FATAL_ERROR "unexpected consumer output: ${out}")
endif()

# Carbon (5,5) of length 2: 2 atoms x 5 positions x 3 layers.
file(READ ${WORK_DIR}/tube.xyz head LIMIT 4 HEX)
if(NOT head STREQUAL "33300d0a")
  message(FATAL_ERROR "tube.xyz does not begin with \"30\\r\\n\" (hex ${head})")
endif()
if(NOT EXISTS ${WORK_DIR}/tube.xyz.info)
  message(FATAL_ERROR "tube.xyz.info was not written")
endif()
message(STATUS "installed package builds and runs a consumer")

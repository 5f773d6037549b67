# The reasons `make test` prints for skipped tests, read from a small JUnit
# report such as `ctest --output-junit` writes: a GoogleTest case whose
# output goes on past its message (the summary names it again), a script
# that exits 77 after a line with XML escapes, a test that ran and one that
# is disabled. Run as: cmake -DSCRIPT=... -DWORK_DIR=... -P
# skipreasons_test.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/junit.xml [=[<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4">
	<testcase name="Reliability.X" classname="Reliability.X" time="0.01" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>Running main() from gtest_main.cc
[ RUN      ] Reliability.X
/src/a b/reliability_test.cc:353: Skipped
mounting a tmpfs needs CAP_SYS_ADMIN (root), which this process lacks

[  SKIPPED ] Reliability.X (0 ms)
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Reliability.X
</system-out>
	</testcase>
	<testcase name="memcheck" classname="memcheck" time="0.01" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>valgrind &lt;not&gt; found &amp; so; skipped
</system-out>
	</testcase>
	<testcase name="ran" classname="ran" time="0.01" status="run">
		<system-out>[  SKIPPED ] nothing
</system-out>
	</testcase>
	<testcase name="off" classname="off" time="0" status="disabled">
		<system-out>Disabled</system-out>
	</testcase>
</testsuite>
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -DREPORT=${WORK_DIR}/junit.xml
                -P ${SCRIPT}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
set(want "Why they did not run:
\tReliability.X: mounting a tmpfs needs CAP_SYS_ADMIN (root), which this process lacks
\tmemcheck: valgrind <not> found & so; skipped
")
if(failed OR NOT "${out}${err}" STREQUAL want)
  message(FATAL_ERROR "skip reasons printed as\n${out}${err}\nnot\n${want}")
endif()

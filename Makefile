# Two entry points for a fresh clone: `make run` builds and starts the
# program, `make test` builds and runs every test. `make bench` builds and
# runs the microbenchmarks in their own build directory.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The interpreter the Python module is built for and its tests run with.
PYTHON3 ?= /usr/bin/python3

.PHONY: build run test bench clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DPython3_EXECUTABLE=$(PYTHON3) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/zembrak

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZEMBRAK_BENCHMARKS=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/zembrak_bench

clean:
	rm -rf $(BUILD)

# Two entry points for a fresh clone: `make run` builds and starts the
# program, `make test` builds and runs every test. `make bench` builds and
# runs the microbenchmarks in their own build directory, `make deb` the
# Debian package.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The interpreter the Python module is built for and its tests run with.
PYTHON3 ?= /usr/bin/python3

.PHONY: configure build run test bench deb clean

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DPython3_EXECUTABLE=$(PYTHON3) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: it needs nothing beyond the C++ standard library.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zembrak
	$(BUILD)/zembrak

# Stops before building anything when configure found no GoogleTest.
test: configure
	@grep -q '^ZEMBRAK_GTEST_FOUND:INTERNAL=1$$' $(BUILD)/CMakeCache.txt || { \
	  echo "make test: GoogleTest was not found, so the tests cannot be built." >&2; \
	  echo "Install it (on Debian or Ubuntu: apt-get install libgtest-dev) and run make test again." >&2; \
	  exit 1; }
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZEMBRAK_BENCHMARKS=ON \
	  -DPython3_EXECUTABLE=$(PYTHON3)
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/zembrak_bench

# The package is built from its own tree, without the tests, and copied to
# the top of the clone.
deb:
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build-deb -j $(JOBS)
	rm -f build-deb/*.deb
	cd build-deb && cpack -G DEB
	cp build-deb/*.deb .

# Every build directory made here or by .ci/run, and the copied package.
clean:
	rm -rf $(sort $(BUILD) build build-bench build-sanitize build-fuzz build-deb)
	rm -f zembrak_*.deb

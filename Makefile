# Entry points for a fresh clone: `make` builds everything, `make run` builds
# and starts the program, `make test` builds and runs every test, `make
# install` installs into PREFIX and `make uninstall` removes what it
# installed. `make bench` builds and runs the microbenchmarks in their own
# build directory, `make exhaustive` checks the coordinate field of every
# float against the C library and the batched sine and cosine of every
# float against the one at a time (minutes), `make deb` the Debian package.
# Every path is quoted, so a clone or a BUILD whose path holds a space
# works.
BUILD ?= build
PREFIX ?= /usr/local
# The number of parallel jobs: make's own -jN when given, else one per core.
JOBS ?= $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(shell nproc 2>/dev/null || echo 2))
CMAKE_FLAGS ?=
# The interpreter the Python module is built for and its tests run with.
PYTHON3 ?= /usr/bin/python3
# The build tool below is a make of its own: it gets no job server of this
# one (cmake --build is given the job count) and does not announce each
# directory it enters.
BUILDTOOL = MAKEFLAGS=--no-print-directory

CONFIGURE = cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=Release \
  -DPython3_EXECUTABLE="$(PYTHON3)" $(CMAKE_FLAGS)

# Run as root (sudo make install) in a tree that belongs to another user,
# the build runs as that user, so that root leaves no file of its own in
# the build tree; only the installing is root's, and the list of the files
# installed is given to the tree's owner too. The owner is that of BUILD
# once it exists, else of the clone.
OWNER = $(shell stat -c %u:%g "$(BUILD)" 2>/dev/null || stat -c %u:%g .)
ASOWNER = $(if $(filter 0,$(shell id -u)),$(if $(filter 0:%,$(OWNER)),,setpriv --reuid=$(firstword $(subst :, ,$(OWNER))) --regid=$(lastword $(subst :, ,$(OWNER))) --clear-groups --))

.DEFAULT_GOAL := build
.PHONY: configure build run test install uninstall bench exhaustive deb clean

configure:
	$(CONFIGURE)

build: configure
	$(BUILDTOOL) cmake --build "$(BUILD)" -j $(JOBS)

# The program alone: it needs nothing beyond the C++ standard library. The
# build's output goes to a log, shown only when the build fails, so the
# program's first question is the first thing on the screen.
RUNLOG = $(BUILD)/make-run.log
run:
	@mkdir -p "$(BUILD)"
	@[ -x "$(BUILD)/zembrak" ] || \
	  echo "make run: building $(BUILD)/zembrak (its log: $(RUNLOG))" >&2
	@{ $(CONFIGURE) && \
	   $(BUILDTOOL) cmake --build "$(BUILD)" -j $(JOBS) --target zembrak; } \
	  >"$(RUNLOG)" 2>&1 || { cat "$(RUNLOG)" >&2; \
	  echo "make run: the build failed; its output is above and in $(RUNLOG)" >&2; \
	  exit 1; }
	@"$(BUILD)/zembrak"

# Stops before building anything when configure found no GoogleTest. After
# CTest's summary, says why each skipped test did not run.
test: configure
	@grep -q '^ZEMBRAK_GTEST_FOUND:INTERNAL=1$$' "$(BUILD)/CMakeCache.txt" || { \
	  echo "make test: GoogleTest was not found, so the tests cannot be built." >&2; \
	  echo "Install it (on Debian or Ubuntu: apt-get install libgtest-dev) and run make test again." >&2; \
	  exit 1; }
	$(BUILDTOOL) cmake --build "$(BUILD)" -j $(JOBS)
	@rm -f "$(BUILD)/Testing/junit.xml"
	@status=0; \
	ctest --test-dir "$(BUILD)" --output-on-failure -j $(JOBS) \
	  --output-junit Testing/junit.xml || status=$$?; \
	cmake -DREPORT="$(BUILD)/Testing/junit.xml" -P cmake/skipreasons.cmake; \
	exit $$status

install:
	$(ASOWNER) $(MAKE) --no-print-directory build
	cmake --install "$(BUILD)" --prefix "$(PREFIX)"
	$(if $(ASOWNER),chown $(OWNER) "$(BUILD)/install_manifest.txt")

# Removes every file the last `make install` of this build installed, as
# its list (the build's install_manifest.txt) names them, with DESTDIR
# before each as for the install; then the directories of the project's
# own that it leaves empty.
uninstall:
	cmake -DMANIFEST="$(BUILD)/install_manifest.txt" -P cmake/uninstall.cmake

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZEMBRAK_BENCHMARKS=ON \
	  -DPython3_EXECUTABLE="$(PYTHON3)"
	$(BUILDTOOL) cmake --build build-bench -j $(JOBS)
	./build-bench/bench/zembrak_bench

# Every one of the 2^32 floats, on JOBS threads.
exhaustive: configure
	$(BUILDTOOL) cmake --build "$(BUILD)" -j $(JOBS) --target zembrak_exhaustive
	"$(BUILD)/tests/zembrak_exhaustive" $(JOBS)

# The package is built from its own tree, without the tests, and copied to
# the top of the clone. cpack runs in a UTF-8 locale: in the C locale its
# archiver cannot name the files of a clone whose path is not ASCII.
deb:
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	$(BUILDTOOL) cmake --build build-deb -j $(JOBS)
	rm -f build-deb/*.deb
	cd build-deb && LC_ALL=C.UTF-8 cpack -G DEB
	cp build-deb/*.deb .

# Every build directory made here, by .ci/run or by pip, and the copied
# package.
# BUILD is removed as one path, whatever it holds.
clean:
	rm -rf -- "$(BUILD)" build build-bench build-sanitize build-fuzz build-deb \
	  build-python python/zembrak.egg-info
	rm -f zembrak_*.deb

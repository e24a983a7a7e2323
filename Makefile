# make run      installs what running needs, builds the program alone and starts it on the
#               built-in desktop (ARGS="..." passes options to it).
# make test     installs what the tests need as well, builds everything and runs every test.
# make package  builds an optimised, hardened Quarrow and nothing else, and packs it as a
#               Debian package under build/package.
# make deps-run, make deps  only install the packages of `make run`, of `make test`.
# Make's own lines go to standard error: `make run ARGS=--list | head` shows the listing alone.

# Debian 12 packages, grouped by what needs them. A group of packages for something new
# goes here with a line saying what needs it, and into the list of the target that needs it.

# Building the program: the compiler, CMake, and pkg-config, which finds the XCB libraries.
BUILD_TOOLS := cmake g++ make pkg-config
# The libraries the program links, and Qt's tools (moc, uic, rcc). Qt's Gui module asks for
# OpenGL's headers (libgl-dev) even where nothing draws with OpenGL.
PROGRAM_LIBRARIES := qt6-base-dev qt6-base-dev-tools libgl-dev \
                     nlohmann-json3-dev libpng-dev libsimdjson-dev libxcb1-dev libxcb-res0-dev
# The fonts that stand in for the window fonts; the Debian package depends on them too.
PROGRAM_FONTS := fonts-dejavu-core fonts-liberation2

# The X tests: X servers of their own (Xvfb, xauth), a window manager (twm), and the X
# clients they inspect or drive (xwininfo and xprop, xdotool, xclock and xlogo, xterm).
TEST_X11 := xvfb xauth twm x11-utils xdotool x11-apps xterm
# The Wine tests: Wine, and MinGW-w64, which cross-builds the agent and the test program.
TEST_WINE := wine wine64 g++-mingw-w64-x86-64-posix
# The accessibility tests and benchmark: a session bus of their own (dbus), the
# accessibility bus and registry (at-spi2-core), the reference reader (python3-pyatspi), a
# GTK program (zenity) and a headless Wayland compositor (weston).
TEST_ATSPI := dbus at-spi2-core python3-pyatspi zenity weston
# The fuzzer (fuzz/run): clang and its libFuzzer runtime.
TEST_FUZZ := clang libclang-rt-14-dev
# The benchmarks (bench/run).
TEST_BENCH := libbenchmark-dev
# make package: dpkg-shlibdeps (dpkg-dev) and file, which CPack runs.
PACKAGING := dpkg-dev file
# The checks of the installed files and the package: the launcher, the AppStream metadata,
# the man page, lintian and hardening-check (devscripts).
PACKAGING_CHECKS := desktop-file-utils appstream man-db lintian devscripts

RUN_PACKAGES := $(BUILD_TOOLS) $(PROGRAM_LIBRARIES) $(PROGRAM_FONTS)
PACKAGE_PACKAGES := $(RUN_PACKAGES) $(PACKAGING)
TEST_PACKAGES := $(PACKAGE_PACKAGES) $(TEST_X11) $(TEST_ATSPI) $(TEST_WINE) $(TEST_FUZZ) \
                 $(TEST_BENCH) $(PACKAGING_CHECKS)

# Every time stamp in the package is the last commit's, so that two `make package` runs of
# one commit give the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

PRESET ?= default
WERROR ?= OFF
JOBS ?= $(shell nproc)
BUILD_DIR := build/$(PRESET)

# Say what is done in a line, show the build's progress and the tests' results, and keep
# the rest (apt's and CMake's reports, make's directories, targets found up to date) in
# logs. All of it goes to standard error; standard output is the program's.
MAKEFLAGS += --no-print-directory
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
QUIET_TARGETS := grep --line-buffered -vE \
  '^\[ *[0-9]+%\] (Built target|Automatic MOC|Performing build step|No install step|Completed )|^-- [a-z_]+ (configure|build) command succeeded' || true
INSTALL := tools/install-packages build/apt.log

# One step after the other, whatever -j make was given: the packages before the build.
.NOTPARALLEL:
.PHONY: deps deps-run deps-package configure build build-program run test package clean

deps-run:
	@$(INSTALL) deps-run "running Quarrow" $(RUN_PACKAGES)

deps-package:
	@$(INSTALL) deps-package "packing Quarrow" $(PACKAGE_PACKAGES)

deps:
	@$(INSTALL) deps "the tests" $(TEST_PACKAGES)

# configure-PRESET: CMake's own report goes to build/PRESET/configure.log, its warnings and
# errors to the screen.
configure-%:
	@echo "Configuring build/$* (preset $*, warnings as errors: $(WERROR))" >&2
	@mkdir -p build/$*
	@cmake --preset $* -DQUARROW_WERROR=$(WERROR) >build/$*/configure.log || \
	  { cat build/$*/configure.log >&2; exit 1; }

configure: configure-$(PRESET)

# Everything: the program, the tests, the benchmarks.
build: deps configure
	@echo "Building build/$(PRESET) with $(JOBS) jobs" >&2
	@cmake --build --preset $(PRESET) -j $(JOBS) 2>&1 | { $(QUIET_TARGETS); } >&2

# The program alone, and the Wine agent where MinGW-w64 is installed.
build-program: deps-run configure
	@echo "Building the program in build/$(PRESET) with $(JOBS) jobs" >&2
	@cmake --build --preset $(PRESET) -j $(JOBS) --target program 2>&1 | \
	  { $(QUIET_TARGETS); } >&2

run: deps-run build-program
	@echo "Starting $(BUILD_DIR)/shell/quarrow $(ARGS)" >&2
	@$(BUILD_DIR)/shell/quarrow $(ARGS)

test: build
	@echo "Testing build/$(PRESET)" >&2
	@ctest --preset $(PRESET) -j $(JOBS) --progress

package: deps-package configure-package
	@echo "Building build/package with $(JOBS) jobs" >&2
	@cmake --build --preset package -j $(JOBS) 2>&1 | { $(QUIET_TARGETS); } >&2
	@cd build/package && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
	@echo "Packed $$(ls build/package/quarrow_*.deb)" >&2

clean:
	rm -rf build

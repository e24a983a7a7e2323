# make run   installs what is missing, builds, and starts Quarrow on the built-in desktop.
# make test  installs what is missing, builds, and runs every test.
# make package  builds an optimised, hardened Quarrow and nothing else, and packs it as a
#               Debian package under build/package.

# Debian 12 packages the build, the tests and the benchmarks need.
PACKAGES := cmake g++ make pkg-config clang libclang-rt-14-dev \
            qt6-base-dev qt6-base-dev-tools libgl-dev nlohmann-json3-dev libpng-dev libsimdjson-dev \
            fonts-dejavu-core fonts-liberation2 \
            xvfb xauth twm x11-utils xdotool x11-apps xterm \
            libxcb1-dev libxcb-icccm4-dev libxcb-ewmh-dev libxcb-res0-dev \
            libbenchmark-dev \
            wine wine64 g++-mingw-w64-x86-64-posix \
            desktop-file-utils appstream man-db dpkg-dev file lintian devscripts

PRESET ?= default
WERROR ?= OFF
JOBS ?= $(shell nproc)
BUILD_DIR := build/$(PRESET)
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# Say what is done in a line, show the build's progress and the tests' results, and keep
# the rest (CMake's findings, make's directories, targets found up to date) in a log.
MAKEFLAGS += --no-print-directory
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
QUIET_TARGETS := grep --line-buffered -vE \
  '^\[ *[0-9]+%\] (Built target|Automatic MOC|Performing build step|No install step|Completed )' || true

.PHONY: deps configure build run test package clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

# configure-PRESET: CMake's own report goes to build/PRESET/configure.log, its warnings and
# errors to the screen.
configure-%: deps
	@echo "Configuring build/$* (preset $*, warnings as errors: $(WERROR))"
	@mkdir -p build/$*
	@cmake --preset $* -DQUARROW_WERROR=$(WERROR) >build/$*/configure.log || \
	  { cat build/$*/configure.log; exit 1; }

configure: configure-$(PRESET)

build: configure
	@echo "Building build/$(PRESET) with $(JOBS) jobs"
	@cmake --build --preset $(PRESET) -j $(JOBS) | { $(QUIET_TARGETS); }

run: build
	@echo "Starting $(BUILD_DIR)/shell/quarrow $(ARGS)"
	@$(BUILD_DIR)/shell/quarrow $(ARGS)

test: build
	@echo "Testing build/$(PRESET)"
	@ctest --preset $(PRESET) -j $(JOBS) --progress

package: configure-package
	@echo "Building build/package with $(JOBS) jobs"
	@cmake --build --preset package -j $(JOBS) | { $(QUIET_TARGETS); }
	@cd build/package && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@echo "Packed $$(ls build/package/quarrow_*.deb)"

clean:
	rm -rf build

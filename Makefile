# make run   installs what is missing, builds, and starts Quarrow on the built-in desktop.
# make test  installs what is missing, builds, and runs every test.
# make package  builds an optimised Quarrow and packs it as a Debian package under build/release.

# Debian 12 packages the build, the tests and the benchmarks need.
PACKAGES := cmake g++ make pkg-config clang libclang-rt-14-dev \
            qt6-base-dev qt6-base-dev-tools libgl-dev nlohmann-json3-dev libpng-dev libsimdjson-dev \
            fonts-dejavu-core fonts-liberation2 \
            xvfb xauth twm x11-utils xdotool x11-apps xterm \
            libxcb1-dev libxcb-icccm4-dev libxcb-ewmh-dev libxcb-res0-dev \
            libbenchmark-dev \
            wine wine64 g++-mingw-w64-x86-64-posix \
            desktop-file-utils appstream man-db dpkg-dev file

PRESET ?= default
WERROR ?= OFF
JOBS ?= $(shell nproc)
BUILD_DIR := build/$(PRESET)
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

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

configure: deps
	cmake --preset $(PRESET) -DQUARROW_WERROR=$(WERROR)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD_DIR)/shell/quarrow $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

package: deps
	cmake --preset release -DQUARROW_WERROR=$(WERROR)
	cmake --build --preset release -j $(JOBS)
	cd build/release && cpack -G DEB

clean:
	rm -rf build

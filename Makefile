# make run   installs what is missing, builds and starts Kavrik (needs an X11 display)
# make test  installs what is missing, builds and runs every test (x11 ones under Xvfb)
#
# make install    puts the program, its menu entry and its icon under PREFIX (DESTDIR honoured)
# make uninstall  removes what the last make install put there (same DESTDIR as at install)
# make package    builds the Debian package kavrik_<version>_<arch>.deb in the build folder
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps configure build program run test bench asan-test install uninstall package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

program: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target kavrik

# Only the program and what it is made of: the tests and benchmarks wait for make test.
run: program
	@if [ -z "$$DISPLAY" ]; then echo "Kavrik is an X11 program and no display is set (DISPLAY is empty): run it inside an X11 session."; exit 1; fi
	@$(BUILD_DIR)/app/kavrik

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The widget tests again, built with AddressSanitizer in a build folder of their own.
asan-test:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DKAVRIK_ASAN=ON

# The program is brought up to date first, except when another user (such as root through sudo)
# installs from someone's build folder: files of theirs there would be in the owner's way.
install:
	@if [ ! -e $(BUILD_DIR) ] || [ -O $(BUILD_DIR) ]; then \
	  $(MAKE) --no-print-directory program; \
	elif [ ! -x $(BUILD_DIR)/app/kavrik ]; then \
	  echo "Nothing to install: build it first with make build."; exit 1; \
	fi
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall $(BUILD_DIR)/install_manifest.txt

package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target package

clean:
	rm -rf $(BUILD_DIR) build-asan

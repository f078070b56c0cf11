# make run   installs what is missing, builds and starts Kavrik (needs an X11 display)
# make test  installs what is missing, builds and runs every test (x11 ones under Xvfb)
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench asan-test clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then echo "Kavrik is an X11 program and no display is set (DISPLAY is empty): run it inside an X11 session."; exit 1; fi
	@$(BUILD_DIR)/app/kavrik

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The widget tests again, built with AddressSanitizer in a build folder of their own.
asan-test:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DKAVRIK_ASAN=ON

clean:
	rm -rf $(BUILD_DIR) build-asan

# Thin wrapper over CMake: `make run` converts the bundled example, `make test`
# builds and runs every test. BUILD and SANITIZE choose another build tree.
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)

.PHONY: all build run test clean

all: build

build:
	cmake -S . -B $(BUILD) -DSMPSFORGE_SANITIZE=$(SANITIZE)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p $(BUILD)/run
	cd $(BUILD)/run && ../src/smpsforge

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

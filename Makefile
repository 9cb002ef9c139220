# Thin wrapper over the CMake presets. `make run` builds and starts the program,
# `make test` builds and runs every test; both install missing system packages first.
PRESET ?= dev
BUILD := build/$(PRESET)

.PHONY: run test deps build bench clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD)/sim/aflitters-sim --seed 1 --steps 20

test: build
	ctest --preset $(PRESET)

bench:
	$(MAKE) build PRESET=release
	build/release/bench/aflitters-bench
	build/release/bench/aflitters-sweep-bench

clean:
	rm -rf build

# Thin wrapper over the CMake presets. `make run` builds and starts the program,
# `make test` builds and runs every test; both install missing system packages first.
PRESET ?= dev
BUILD := build/$(PRESET)

.PHONY: run test deps build bench deb clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD)/bin/aflitters

test: build
	ctest --preset $(PRESET)

bench:
	$(MAKE) build PRESET=release
	build/release/bench/aflitters-bench
	build/release/bench/aflitters-ui-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bench/desktop-usage.sh build/release/bin/aflitters 30
	build/release/bench/aflitters-sweep-bench
	/usr/bin/python3 bench/python-bench.py build/release
	build/release/bench/aflitters-world-bench
	build/release/bench/aflitters-lineage-bench
	build/release/bench/aflitters-render-bench
	build/release/bench/aflitters-worldview-bench

# The Debian package from the release build: build/release/aflitters_<version>_<arch>.deb
deb:
	$(MAKE) build PRESET=release
	cd build/release && cpack -G DEB

clean:
	rm -rf build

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

# Each benchmark also writes its figures as JSON into $(RESULTS); the summary at the end
# picks out the ones a user cares about.
RESULTS := build/release/bench/results
bench:
	$(MAKE) build PRESET=release
	mkdir -p $(RESULTS)
	build/release/bench/aflitters-bench --benchmark_out=$(RESULTS)/aflitters-bench.json --benchmark_out_format=json
	build/release/bench/aflitters-ui-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_out=$(RESULTS)/aflitters-ui-bench.json --benchmark_out_format=json
	bench/desktop-usage.sh build/release/bin/aflitters 30
	build/release/bench/aflitters-sweep-bench --benchmark_out=$(RESULTS)/aflitters-sweep-bench.json --benchmark_out_format=json
	/usr/bin/python3 bench/python-bench.py build/release
	build/release/bench/aflitters-world-bench
	build/release/bench/aflitters-lineage-bench
	build/release/bench/aflitters-output-bench --benchmark_out=$(RESULTS)/aflitters-output-bench.json --benchmark_out_format=json
	build/release/bench/aflitters-render-bench
	build/release/bench/aflitters-worldview-bench
	build/release/bench/aflitters-record-bench
	/usr/bin/python3 bench/summary.py $(RESULTS)

# The Debian packages from the release build: build/release/aflitters_<version>_<arch>.deb
# (the programs) and build/release/python3-aflitters_<version>_<arch>.deb (the Python package).
deb:
	$(MAKE) build PRESET=release
	cd build/release && cpack -G DEB

clean:
	rm -rf build

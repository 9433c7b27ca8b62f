# make run   installs what is missing, builds, and starts rupotxt on the sample floppy
# make test  installs what is missing, builds, and runs every test (also under sanitizers)
# make fuzz  builds the fuzz targets and runs each for FUZZ_SECONDS

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Most end-to-end tests spend their time in the program's pauses, so more of them run than there are cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
FUZZ_SECONDS ?= 60

.PHONY: deps build run test test-sanitized fuzz clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $(JOBS)

run: build
	cd build/sample && ../rupotxt sample.d88

test: build
	cd build && ctest --output-on-failure -j $(TEST_JOBS)
	$(MAKE) --no-print-directory test-sanitized

test-sanitized: deps
	cmake -S . -B build-sanitized -DCMAKE_BUILD_TYPE=Debug -DRUPOTXT_SANITIZE=ON -DRUPOTXT_BENCHMARKS=OFF >/dev/null
	cmake --build build-sanitized -j $(JOBS)
	cd build-sanitized && ctest --output-on-failure -j $(TEST_JOBS)

fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUPOTXT_FUZZ=ON -DRUPOTXT_BENCHMARKS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitized build-fuzz

# make run   installs what is missing, builds, and starts rupotxt on the sample floppy
# make install  installs the program, its man page, completion and documents (PREFIX, DESTDIR)
# make deb   builds the Debian package
# make test  installs what is missing, builds, and runs every test: as built, under the sanitizers (with clang),
#            and the Windows build's under Wine
# make fuzz  builds the fuzz targets and runs each for FUZZ_SECONDS (FUZZ_MAX_LEN=1048576: inputs up to a megabyte)
# make windows      cross-builds rupotxt.exe with MinGW-w64 and tests it under Wine against the Linux program
# make windows-zip  the Windows package: build-windows/rupotxt-VERSION-windows-x86_64.zip
# make web   builds the program to WebAssembly with emscripten into build-web/: the page (index.html, its script and
#            .wasm) and the command of node (node build-web/rupotxt.js ARGS)
# make web-benchmark  the page's read of a capture against the program's, and the page's weight
#
# Each has a build folder of its own, configured one way only, so that they follow each other in one clone without
# building anything twice: build/ the program (run, install, deb), build-tests/ the tests and the native tools of
# the Windows build, build-sanitized/, build-windows/, build-fuzz/, build-web/.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_MAX_LEN ?=
FUZZ_TARGETS ?=
# Warnings are errors in the project's own builds; a plain cmake build keeps them warnings.
WARNINGS_AS_ERRORS = -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# Make's own chatter (the makes that cmake's builds run are makes too) says nothing about the program.
MAKEFLAGS += --no-print-directory

PREFIX ?= /usr/local

.PHONY: deps run-deps web-deps build-program run install deb test test-build test-sanitized fuzz windows windows-build \
	windows-tests windows-zip web web-test-tools web-tests web-benchmark clean

deps:
	@scripts/install-deps test

run-deps:
	@scripts/install-deps run

web-deps:
	@scripts/install-deps web

# Running needs only the program and the sample floppy: no test, no test library.
build-program: run-deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRUPOTXT_TESTS=OFF $(WARNINGS_AS_ERRORS) >/dev/null
	@cmake --build build -j $(JOBS) --target rupotxt sample

run: build-program
	@cd build/sample && ../rupotxt sample.d88

# make install PREFIX=/usr DESTDIR=/tmp/stage, as cmake --install takes them.
install: build-program
	cmake --install build --prefix $(PREFIX)

# The Debian package, in build/: rupotxt_VERSION_ARCH.deb
deb: build-program
	cd build && cpack -G DEB

# GCC's optimised build, as a packager's Release build is, with the tests.
test-build: deps
	cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DRUPOTXT_TESTS=ON $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build-tests -j $(JOBS)

# The tests under Wine mostly wait (on Wine, on the simulated board): they run beside the sanitized build.
test: test-build
	cd build-tests && ctest --output-on-failure -j $(JOBS)
	$(MAKE) windows-build
	$(MAKE) web
	$(MAKE) --output-sync=target -j 2 windows-tests web-tests test-sanitized
	@scripts/skipped-tests build-tests build-sanitized

# The native build's tools make the generated tables; its tests run the .exe under Wine beside the Linux program.
windows: windows-build
	$(MAKE) windows-tests

windows-build: test-build
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DRUPOTXT_NATIVE_TOOLS=$(CURDIR)/build-tests $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build-windows -j $(JOBS) --target rupotxt rupotxt_virtual_time unit_tests

windows-tests:
	tests/windows/run_under_wine.sh build-windows build-windows/unit_tests.exe
	RUPOTXT_WINDOWS_BUILD=$(CURDIR)/build-windows build-tests/tests/wine_tests
	tests/windows/console_test.sh build-windows $(CURDIR)/build-tests/mkfloppy $(CURDIR)/sample/documents.txt \
	  $(CURDIR)/build-tests/gwsim

# The WebAssembly build against the Linux program: its command under node, and its page in headless Chromium.
# The page's tests take puppeteer-core from npm (no browser: they drive the system's Chromium), in the build folder.
PAGE_TESTS = cd build-web/page-tests && RUPOTXT_WEB_BUILD=$(CURDIR)/build-web RUPOTXT_PROGRAM=$(CURDIR)/build-tests/rupotxt \
  MKFLOPPY=$(CURDIR)/build-tests/mkfloppy GWSIM=$(CURDIR)/build-tests/gwsim SAMPLE_DOCUMENTS=$(CURDIR)/sample/documents.txt
web-test-tools:
	@mkdir -p build-web/page-tests
	@cp web/tests/package.json web/tests/package-lock.json web/tests/*.mjs build-web/page-tests/
	@cd build-web/page-tests && npm ci --no-audit --no-fund --loglevel=error >/dev/null

web-tests: web-test-tools
	RUPOTXT_WEB_BUILD=$(CURDIR)/build-web build-tests/tests/web_tests
	$(PAGE_TESTS) node --test page_test.mjs

# The page's read of a 77-cylinder capture against the program's, and the page's weight (after make test-build web).
web-benchmark: web-test-tools
	$(PAGE_TESTS) node page_benchmark.mjs

windows-zip: windows
	cmake --build build-windows --target windows_zip

# The second compiler's build: clang's warnings, and the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer. It takes its own jobs, not a share of make test's two (the Wine tests run beside it).
test-sanitized: deps
	CXX=clang++ cmake -S . -B build-sanitized -DCMAKE_BUILD_TYPE=Debug -DRUPOTXT_SANITIZE=ON \
	  -DRUPOTXT_BENCHMARKS=OFF $(WARNINGS_AS_ERRORS) >/dev/null
	env MAKEFLAGS=--no-print-directory cmake --build build-sanitized -j $(JOBS)
	cd build-sanitized && ctest --output-on-failure -j $(JOBS)

# Debian's emscripten runs its tools on node, which must find Debian's node modules whichever node is installed.
EMSCRIPTEN_ENV = env NODE_PATH=/usr/share/nodejs MAKEFLAGS=--no-print-directory
# The generated tables, and the page's example code table, are made by the native tools of the program's own build
# (build/).
web: run-deps web-deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRUPOTXT_TESTS=OFF $(WARNINGS_AS_ERRORS) >/dev/null
	@cmake --build build -j $(JOBS) --target make_cp932_tables make_console_texts sample
	@$(EMSCRIPTEN_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DRUPOTXT_NATIVE_TOOLS=$(CURDIR)/build \
	  -DRUPOTXT_TESTS=OFF -DRUPOTXT_BENCHMARKS=OFF $(WARNINGS_AS_ERRORS) >/dev/null
	@$(EMSCRIPTEN_ENV) cmake --build build-web -j $(JOBS)

fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUPOTXT_FUZZ=ON -DRUPOTXT_BENCHMARKS=OFF \
	  $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_MAX_LEN=$(FUZZ_MAX_LEN) scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-tests build-sanitized build-fuzz build-windows build-web

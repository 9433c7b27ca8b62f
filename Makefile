# make run   installs what is missing, builds, and starts rupotxt on the sample floppy
# make install  installs the program, its man page, completion and documents (PREFIX, DESTDIR)
# make deb   builds the Debian package
# make test  installs what is missing, builds, and runs every test (also under sanitizers);
#            it also builds in Release and with clang, so that no packager's build breaks unseen
# make fuzz  builds the fuzz targets and runs each for FUZZ_SECONDS
# make windows      cross-builds rupotxt.exe with MinGW-w64 and tests it under Wine against the Linux program
# make windows-zip  the Windows package: build-windows/rupotxt-VERSION-windows-x86_64.zip

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# Warnings are errors in the project's own builds; a plain cmake build keeps them warnings.
WARNINGS_AS_ERRORS = -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

PREFIX ?= /usr/local

.PHONY: deps run-deps build build-program run install deb test test-sanitized other-builds fuzz windows windows-build \
	windows-tests windows-zip \
	clean

deps:
	@scripts/install-deps test

run-deps:
	@scripts/install-deps run

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUPOTXT_TESTS=ON $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build -j $(JOBS)

# Running needs only the program and the sample floppy: no test, no test library.
build-program: run-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUPOTXT_TESTS=OFF $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build -j $(JOBS) --target rupotxt sample

run: build-program
	cd build/sample && ../rupotxt sample.d88

# make install PREFIX=/usr DESTDIR=/tmp/stage, as cmake --install takes them.
install: build-program
	cmake --install build --prefix $(PREFIX)

# The Debian package, in build/: rupotxt_VERSION_ARCH.deb
deb: build-program
	cd build && cpack -G DEB

# The tests under Wine mostly wait (on Wine, on the simulated board): they run beside the sanitized build.
test: build
	cd build && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory other-builds
	$(MAKE) --no-print-directory windows-build
	$(MAKE) --no-print-directory --output-sync=target -j 2 windows-tests test-sanitized

# The native build's tools make the generated tables; its tests run the .exe under Wine beside the Linux program.
windows: windows-build
	$(MAKE) --no-print-directory windows-tests

windows-build: build
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DRUPOTXT_NATIVE_TOOLS=$(CURDIR)/build $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build-windows -j $(JOBS) --target rupotxt rupotxt_virtual_time unit_tests

windows-tests:
	tests/windows/run_under_wine.sh build-windows build-windows/unit_tests.exe
	RUPOTXT_WINDOWS_BUILD=$(CURDIR)/build-windows build/tests/wine_tests
	tests/windows/console_test.sh build-windows $(CURDIR)/build/mkfloppy $(CURDIR)/sample/documents.txt \
	  $(CURDIR)/build/gwsim

windows-zip: windows
	cmake --build build-windows --target windows_zip

# Its build takes its own jobs, not a share of make test's two (the Wine tests run beside it).
test-sanitized: deps
	cmake -S . -B build-sanitized -DCMAKE_BUILD_TYPE=Debug -DRUPOTXT_SANITIZE=ON -DRUPOTXT_BENCHMARKS=OFF \
	  $(WARNINGS_AS_ERRORS) >/dev/null
	env -u MAKEFLAGS cmake --build build-sanitized -j $(JOBS)
	cd build-sanitized && ctest --output-on-failure -j $(JOBS)

other-builds: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build-release -j $(JOBS)
	CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build-clang -j $(JOBS)

fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUPOTXT_FUZZ=ON -DRUPOTXT_BENCHMARKS=OFF \
	  $(WARNINGS_AS_ERRORS) >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitized build-release build-clang build-fuzz build-windows

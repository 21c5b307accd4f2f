# Convenience front end over CMake. `make` builds into build/ (executables in
# build/bin/), `make test` builds and runs every test through CTest.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Extra ctest arguments for make test, e.g. CTEST_FLAGS="-R Sweep". They are
# shell words: quote a pattern with shell characters, CTEST_FLAGS="-R 'Tic|Req'".
CTEST_FLAGS ?=

.PHONY: all build test demo bench install clean sanitize format fuzz deb windows windows-demo windows-test windows-dist

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Installs what the tests need when it can (or names it and stops), looks for
# GoogleTest again, builds the programs and the tests, and runs them.
test: $(BUILD)/CMakeCache.txt
	bash host/testing/test_needs.sh "$$(sed -n 's/^TORVEL_GTEST_SOURCE_DIR:PATH=//p' $(BUILD)/CMakeCache.txt)"
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target all torvel_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

# Build and test with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTORVEL_SANITIZE=ON $(CMAKE_FLAGS)"

# Build the libFuzzer targets with clang into build-fuzz/ and run each for
# FUZZ_SECONDS seconds (default 60), FUZZ_JOBS of them at a time (default 1).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEL_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target torvel_fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run.sh build-fuzz

# The demo needs only the programs; their build goes to a log, shown on failure.
demo:
	@echo "Building the programs into $(BUILD)/bin (log: $(BUILD)/build.log) ..."
	@mkdir -p $(BUILD)
	@{ $(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt && cmake --build $(BUILD) -j $(JOBS); } \
	  >$(BUILD)/build.log 2>&1 || { tail -n 40 $(BUILD)/build.log; exit 1; }
	@bash examples/demo.sh $(BUILD)/bin

# 64-bit Windows, cross-built with mingw-w64 into build-windows/bin/*.exe
# (Debian: apt-get install g++-mingw-w64-x86-64 wine wine64).
WINDOWS_BUILD ?= build-windows
# A wineserver that stays while the programs start one after another; one that
# runs already (wineserver then ends with 2) serves as well.
WINESERVER = WINEDEBUG=-all wineserver -p30 || [ $$? -eq 2 ]
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The tests that need no POSIX host, built for Windows and run under Wine
# (GoogleTest built from /usr/src/googletest with the same toolchain).
windows-test: windows
	WINEDEBUG=-all cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target torvel_tests
	$(WINESERVER)
	cd $(WINDOWS_BUILD) && WINEDEBUG=-all ctest --output-on-failure -j $(JOBS)

# The demo under Wine, compared byte for byte with the Linux build's when there
# is one. A persistent wineserver keeps each start of a program short.
windows-demo: windows
	$(WINESERVER)
	WINEDEBUG=-all bash examples/windows_demo.sh $(WINDOWS_BUILD)/bin $(BUILD)/bin

# The four programs, README.md and the manual pages as text, in one zip.
windows-dist: windows
	bash cmake/windows_dist.sh $(WINDOWS_BUILD)/bin $(WINDOWS_BUILD)/torvel-tools-win64.zip

# A Debian package of the programs and manual pages (CPack), installed under
# /usr: $(BUILD)/torvel-tools_<version>_<arch>.deb.
deb: build
	cd $(BUILD) && cpack -G DEB

bench: build
	bash bench/run.sh $(BUILD)/bin

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz $(WINDOWS_BUILD)

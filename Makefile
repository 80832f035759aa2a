# Quick start: `make run` builds and starts Pelorin; `make test` builds and
# runs every test. Both install what is missing first.
RELEASE := build/release
TEST := build/test
WINDOWS := build/windows
PACKAGES := build/packages
FUZZ := build/fuzz
FUZZERS := request_screen_fuzz json_body_fuzz json_span_fuzz site_document_fuzz docx_request_fuzz
# How long `make fuzz` runs each target; 0 runs until stopped.
FUZZ_SECONDS ?= 600
# How long `make test` runs each target.
FUZZ_TEST_SECONDS ?= 20
JOBS ?= $(shell nproc)
# A test that hangs fails after this long instead of holding the run up.
NODE_TEST := node --test --test-concurrency=1 --test-timeout=300000
# The test build asks a stand-in for the maker's site that the tests serve on
# this machine (tests/site/site_server.py). The port is part of the build, so
# it is fixed: it lies below the range the system hands out by itself, and
# the tests use it only while they hold the lock of the program's fixed port.
TEST_SITE_URL := https://127.0.0.1:24845/
export PELORIN_BINARY_TEST := $(abspath $(TEST))/pelorin

.PHONY: all deps build build-test build-fuzz windows package run test test-cc test-js test-e2e test-fuzz test-windows fuzz format format-check bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE) -j $(JOBS) --target pelorin

build-test: deps
	cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON \
	  -DPELORIN_SITE_URL=$(TEST_SITE_URL) >/dev/null
	cmake --build $(TEST) -j $(JOBS)

# pelorin.exe for 64-bit Windows, cross-built with MinGW-w64.
windows: deps
	cmake -S . -B $(WINDOWS) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64.cmake) >/dev/null
	cmake --build $(WINDOWS) -j $(JOBS) --target pelorin

# The Debian package (checked by lintian), the Windows installer and the
# portable zip, into build/packages.
package: build windows
	bash scripts/package-deb.sh $(RELEASE) $(PACKAGES)
	bash scripts/package-windows.sh $(WINDOWS) $(PACKAGES)

# The fuzz targets and the library under clang's libFuzzer and sanitizers.
build-fuzz: deps
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DPELORIN_FUZZ=ON -DPELORIN_WERROR=OFF >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZERS)

run: build
	./$(RELEASE)/pelorin

# C++ unit tests under the sanitizers, a short run of each fuzz target, then
# the process-level and JS unit tests, then the browser tests, all against
# the binaries just built; then pelorin.exe and its installer under Wine.
test: build-test build build-fuzz windows format-check
	$(MAKE) --no-print-directory test-cc test-fuzz test-js test-e2e test-windows

test-cc:
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)

test-fuzz:
	bash scripts/fuzz.sh $(FUZZ_TEST_SECONDS)

fuzz: build-fuzz
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

test-js:
	PELORIN_BINARY=$(abspath $(TEST))/pelorin PELORIN_CORE_JS=$(abspath $(TEST))/web/core.js \
	  PELORIN_RELEASE_BINARY=$(abspath $(RELEASE))/pelorin \
	  $(NODE_TEST) tests/

test-e2e:
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin PELORIN_CORE_JS=$(abspath $(RELEASE))/web/core.js \
	  $(NODE_TEST) e2e/

# The process-level checks of pelorin.exe and of its installer, under Wine.
test-windows: windows
	cmake --build $(WINDOWS) -j $(JOBS) --target record_call platform_probe
	bash scripts/package-windows.sh $(WINDOWS) $(WINDOWS)/packages
	PELORIN_INSTALLER=$(abspath $(WINDOWS))/packages/pelorin-for-windows.exe bash scripts/wine-test.sh $(WINDOWS)

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cc' '*.h')

# Speed and memory, side by side with baselines: the process against nginx,
# typing in a full game against a game of one round, the Word file of a
# full game's kit against the npm package docx, the game on screen, and a
# PDF through the program against the bare browser printing the same page.
bench: deps
	bash scripts/install-deps.sh --bench
	bash bench/run.sh
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin node bench/editor_typing.js
	cmake --build $(RELEASE) -j $(JOBS) --target docx_make
	PELORIN_CORE_JS=$(abspath $(RELEASE))/web/core.js DOCX_MAKE=$(abspath $(RELEASE))/docx_make node bench/docx_kit.js
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin PELORIN_CORE_JS=$(abspath $(RELEASE))/web/core.js node bench/play_screen.js
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin node bench/pdf.js

clean:
	rm -rf build

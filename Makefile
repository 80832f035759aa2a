# Quick start: `make run` builds and starts Pelorin; `make test` builds and
# runs every test. Both install what is missing first.
RELEASE := build/release
TEST := build/test
FUZZ := build/fuzz
FUZZERS := request_screen_fuzz json_body_fuzz json_span_fuzz
# How long `make fuzz` runs each target; 0 runs until stopped.
FUZZ_SECONDS ?= 600
# How long `make test` runs each target.
FUZZ_TEST_SECONDS ?= 20
JOBS ?= $(shell nproc)
export PELORIN_BINARY_TEST := $(abspath $(TEST))/pelorin

.PHONY: all deps build build-test build-fuzz run test test-cc test-js test-e2e test-fuzz fuzz format format-check bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE) -j $(JOBS) --target pelorin

build-test: deps
	cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON >/dev/null
	cmake --build $(TEST) -j $(JOBS)

# The fuzz targets and the library under clang's libFuzzer and sanitizers.
build-fuzz: deps
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DPELORIN_FUZZ=ON -DPELORIN_WERROR=OFF >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZERS)

run: build
	./$(RELEASE)/pelorin

# C++ unit tests under the sanitizers, a short run of each fuzz target, then
# the process-level and JS unit tests, then the browser tests, all against
# the binaries just built.
test: build-test build build-fuzz format-check
	$(MAKE) --no-print-directory test-cc test-fuzz test-js test-e2e

test-cc:
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)

test-fuzz:
	bash scripts/fuzz.sh $(FUZZ_TEST_SECONDS)

fuzz: build-fuzz
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

test-js:
	PELORIN_BINARY=$(abspath $(TEST))/pelorin PELORIN_CORE_JS=$(abspath $(TEST))/web/core.js \
	  PELORIN_RELEASE_BINARY=$(abspath $(RELEASE))/pelorin \
	  node --test --test-concurrency=1 tests/

test-e2e:
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin PELORIN_CORE_JS=$(abspath $(RELEASE))/web/core.js \
	  node --test --test-concurrency=1 e2e/

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cc' '*.h')

# Speed and memory, side by side with baselines: the process against nginx,
# and typing in a full game against a game of one round.
bench: deps
	bash scripts/install-deps.sh --bench
	bash bench/run.sh
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin node bench/editor_typing.js

clean:
	rm -rf build

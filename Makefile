# Quick start: `make run` builds and starts Pelorin; `make test` builds and
# runs every test. Both install what is missing first.
RELEASE := build/release
TEST := build/test
JOBS ?= $(shell nproc)
export PELORIN_BINARY_TEST := $(abspath $(TEST))/pelorin

.PHONY: all deps build build-test run test test-cc test-js test-e2e format format-check bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE) -j $(JOBS) --target pelorin

build-test: deps
	cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON >/dev/null
	cmake --build $(TEST) -j $(JOBS)

run: build
	./$(RELEASE)/pelorin

# C++ unit tests under the sanitizers, then the process-level and JS unit
# tests, then the browser tests, all against the binaries just built.
test: build-test build format-check
	$(MAKE) --no-print-directory test-cc test-js test-e2e

test-cc:
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)

test-js:
	PELORIN_BINARY=$(abspath $(TEST))/pelorin PELORIN_CORE_JS=$(abspath $(TEST))/web/core.js \
	  node --test --test-concurrency=1 tests/

test-e2e:
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin PELORIN_CORE_JS=$(abspath $(RELEASE))/web/core.js \
	  node --test --test-concurrency=1 e2e/

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cc' '*.h')

# Speed and memory, side by side with baselines: the process against nginx,
# typing in a full game against a game of one round, and a PDF through the
# program against the bare browser printing the same page.
bench: deps
	bash scripts/install-deps.sh --bench
	bash bench/run.sh
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin node bench/editor_typing.js
	PELORIN_BINARY=$(abspath $(RELEASE))/pelorin node bench/pdf.js

clean:
	rm -rf build

# Ostrel: the two commands.
#   make run   install what is missing, build, start the application
#   make test  install what is missing, build with warnings as errors, run every test
BUILD_DIR ?= build/release
TEST_DIR  ?= build/test
JOBS      ?= $(shell nproc)

.PHONY: run test deps bench

deps:
	@scripts/install-deps

run: deps
	cmake --preset release >/dev/null
	cmake --build $(BUILD_DIR) --target ostrel -j $(JOBS)
	$(BUILD_DIR)/bin/ostrel $(ARGS)

test: deps
	cmake --preset test >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)
	scripts/with-test-session ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	cmake --preset release >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)
	scripts/run-benchmarks $(BUILD_DIR)

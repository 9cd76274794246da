# make run: installs what is missing, builds, starts the program.
# make test: installs, builds, runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= 4
FUZZ_SECONDS ?= 60

.PHONY: all deps ui build run test test-cpp test-ui test-e2e test-smoke test-fuzz bench fuzz clean

all: build

deps:
	@./scripts/install-deps.sh

ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

build: ui
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/plovarin-diagnostics

test: build
	@$(MAKE) --no-print-directory test-cpp test-ui test-e2e test-smoke test-fuzz

test-cpp:
	cd $(BUILD) && ctest --output-on-failure -j $(CTEST_JOBS) --timeout 300

test-ui:
	@if [ -f ui/package.json ]; then cd ui && PLOVARIN_HOST=$(abspath $(BUILD))/diagnostics-host npm run --silent test; fi

test-e2e:
	@if [ -f ui/package.json ] && grep -q '"e2e"' ui/package.json; then \
	  cd ui && PLOVARIN_HOST=$(abspath $(BUILD))/diagnostics-host npm run --silent e2e; fi

test-smoke:
	@if [ -x scripts/smoke-test.sh ]; then ./scripts/smoke-test.sh $(BUILD); fi

# A short run of the answer-parser fuzzer; `make fuzz` runs it longer.
test-fuzz:
	@./fuzz/run.sh 15 > $(BUILD)/fuzz.log 2>&1 || { tail -n 40 $(BUILD)/fuzz.log; exit 1; }
	@grep -E '^(Done|stat::number_of_executed_units)' $(BUILD)/fuzz.log || true

bench: build
	./bench/run.sh $(BUILD)

fuzz: deps
	./fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) ui/dist

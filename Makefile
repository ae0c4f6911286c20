# The two commands a new machine needs: `make play` and `make test`.
BUILD_DIR := build
SANITIZE_DIR := build-sanitize
THREAD_SANITIZE_DIR := build-tsan
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: play test build clean deps

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR)

play: build
	$(BUILD_DIR)/bin/marigaunt

# The suite runs twice: a normal build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer. A third build under ThreadSanitizer runs the
# render thread's start/stop stress test alone.
test: build
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
	cmake --build $(SANITIZE_DIR)
	cmake -S . -B $(THREAD_SANITIZE_DIR) -G Ninja -DSANITIZE_THREADS=ON -DBUILD_BENCHMARKS=OFF
	cmake --build $(THREAD_SANITIZE_DIR) --target thread_tests
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(THREAD_SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(THREAD_SANITIZE_DIR)

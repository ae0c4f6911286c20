# The two commands a new machine needs: `make play` and `make test`.
BUILD_DIR := build
SANITIZE_DIR := build-sanitize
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
# UndefinedBehaviorSanitizer.
test: build
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
	cmake --build $(SANITIZE_DIR)
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)

# The two commands a new machine needs: `make play` and `make test`.
# `make play SONG=song.xm [BANNER=banner.txt]` converts a module and plays it;
# `make player SONG=...` only builds that player (in build-song/bin/).
BUILD_DIR := build
SANITIZE_DIR := build-sanitize
THREAD_SANITIZE_DIR := build-tsan
SONG_DIR := build-song
JOBS := $(shell nproc 2>/dev/null || echo 2)
SONG :=
BANNER :=

.PHONY: play player test build clean deps

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR)

ifeq ($(SONG),)
play: build
	$(BUILD_DIR)/bin/marigaunt
else
play: player
	$(SONG_DIR)/bin/marigaunt
endif

# The player around the module SONG, with the text file BANNER as its banner
# (the built-in banner without it).
player: build
	@test -n "$(SONG)" || { echo "make player: give the module, as in make player SONG=song.xm" >&2; exit 1; }
	@mkdir -p $(SONG_DIR)
	$(BUILD_DIR)/bin/songtool convert "$(SONG)" -o $(SONG_DIR)/song.img
	cmake -S . -B $(SONG_DIR) -G Ninja -DSONG_IMAGE="$(abspath $(SONG_DIR)/song.img)" \
	  -DSONG_BANNER="$(if $(BANNER),$(abspath $(BANNER)))" -DWITH_LIBAVCODEC=OFF -DBUILD_TESTING=OFF \
	  -DBUILD_BENCHMARKS=OFF
	cmake --build $(SONG_DIR) --target marigaunt
	@echo "player: $(SONG_DIR)/bin/marigaunt ($$(stat -c %s $(SONG_DIR)/bin/marigaunt) bytes)"

# The suite runs twice: a normal build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer. A third build under ThreadSanitizer runs the
# render thread's start/stop stress test alone.
test: build
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
	cmake --build $(SANITIZE_DIR)
	cmake -S . -B $(THREAD_SANITIZE_DIR) -G Ninja -DSANITIZE_THREADS=ON -DBUILD_BENCHMARKS=OFF
	cmake --build $(THREAD_SANITIZE_DIR) --target stress_tests
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(THREAD_SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS) -L stress

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(THREAD_SANITIZE_DIR) $(SONG_DIR)

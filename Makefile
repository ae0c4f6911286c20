# The two commands a new machine needs: `make play` and `make test`.
# `make play` installs and builds only what the player needs; `make test`
# installs and builds everything.
# `make play SONG=song.xm [BANNER=banner.txt]` converts a module and plays it;
# `make player SONG=...` only builds that player (in build-song/bin/).
BUILD_DIR := build
SANITIZE_DIR := build-sanitize
THREAD_SANITIZE_DIR := build-tsan
SONG_DIR := build-song
WINDOWS_DIR := build-win32
WINDOWS_CHECKS_DIR := build-win64
FUZZ_DIR := build-fuzz
WEB_BUILD_DIR := build-wasm
WEB_DIR := build-web
FUZZ_SECONDS := 600
JOBS := $(shell nproc 2>/dev/null || echo 2)
SONG :=
BANNER :=
# The parts the tests need, turned on so that a missing package stops the
# configure step instead of leaving them out.
TEST_PARTS := -DBUILD_SONGTOOL=ON -DBUILD_TESTING=ON -DWITH_LIBAVCODEC=ON

.PHONY: play player windows windows-checks web test fuzz build clean deps

deps:
	@scripts/install-deps test

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(TEST_PARTS) -DBUILD_BENCHMARKS=ON -DWEB_SITE_DIR="$(abspath $(WEB_DIR))"
	cmake --build $(BUILD_DIR)

# The player's exit status is that of closing the sound device: 2 when none
# could be opened and the song played on the silent clock instead. On a
# machine without sound that is the expected end, so it is told in words
# rather than as a failed build.
run_player = status=0; $(1) || status=$$?; \
  if [ $$status -eq 2 ]; then \
    echo 'make play: no sound device was found, so the song played silently (exit status 2)' >&2; \
  else exit $$status; fi

ifeq ($(SONG),)
play:
	@scripts/install-deps play
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) --target marigaunt
	@$(call run_player,$(BUILD_DIR)/bin/marigaunt)
else
play: player
	@$(call run_player,$(SONG_DIR)/bin/marigaunt)
endif

# The player around the module SONG, with the text file BANNER as its banner;
# without BANNER, convert makes one from the module (its name, one pass's
# length, the image's size and codecs). A release build, stripped: the
# program as it is handed on.
player:
	@test -n "$(SONG)" || { echo "make player: give the module, as in make player SONG=song.xm" >&2; exit 1; }
	@scripts/install-deps songtool
	cmake -S . -B $(BUILD_DIR) -G Ninja -DBUILD_SONGTOOL=ON
	cmake --build $(BUILD_DIR) --target songtool
	@mkdir -p $(SONG_DIR)
	$(BUILD_DIR)/bin/songtool convert "$(SONG)" -o $(SONG_DIR)/song.img $(if $(BANNER),,--banner $(SONG_DIR)/banner.txt)
	cmake -S . -B $(SONG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONG_IMAGE="$(abspath $(SONG_DIR)/song.img)" \
	  -DSONG_BANNER="$(abspath $(if $(BANNER),$(BANNER),$(SONG_DIR)/banner.txt))" -DWITH_LIBAVCODEC=OFF \
	  -DBUILD_SONGTOOL=OFF -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
	cmake --build $(SONG_DIR) --target marigaunt
	strip $(SONG_DIR)/bin/marigaunt
	@echo "player: $(SONG_DIR)/bin/marigaunt, $$(stat -c %s $(SONG_DIR)/bin/marigaunt) bytes as shipped (release build," \
	  "stripped), around a song image of $$(stat -c %s $(SONG_DIR)/song.img) bytes"

# The player as a 32-bit Windows program, build-win32/bin/marigaunt.exe,
# stripped; with SONG (and BANNER) around that module, converted here first,
# with a banner made from the module when there is no BANNER.
# The image and banner are turned into code by the native build's tools.
windows:
	@scripts/install-deps windows
	cmake -S . -B $(BUILD_DIR) -G Ninja $(if $(SONG),-DBUILD_SONGTOOL=ON)
	cmake --build $(BUILD_DIR) --target embed_image embed_banner $(if $(SONG),songtool)
	$(if $(SONG),@mkdir -p $(WINDOWS_DIR))
	$(if $(SONG),$(BUILD_DIR)/bin/songtool convert "$(SONG)" -o $(WINDOWS_DIR)/song.img \
	  $(if $(BANNER),,--banner $(WINDOWS_DIR)/banner.txt))
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" \
	  -DSONG_IMAGE="$(if $(SONG),$(abspath $(WINDOWS_DIR)/song.img),$(abspath assets/song.img))" \
	  -DSONG_BANNER="$(if $(BANNER),$(abspath $(BANNER)),$(if $(SONG),$(abspath $(WINDOWS_DIR)/banner.txt)))"
	cmake --build $(WINDOWS_DIR) --target marigaunt
	i686-w64-mingw32-strip $(WINDOWS_DIR)/bin/marigaunt.exe
	@echo "windows: $(WINDOWS_DIR)/bin/marigaunt.exe ($$(stat -c %s $(WINDOWS_DIR)/bin/marigaunt.exe) bytes)"

# The web page in build-web/: its files and exemusic.wasm, the player library
# and the XM converter built to WebAssembly (build-wasm/ is its build tree).
# Any static web server serves it, e.g. python3 -m http.server -d build-web.
# The embedded song is turned into code by the native build's tools.
web:
	@scripts/install-deps web
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) --target embed_image embed_banner
	cmake -S . -B $(WEB_BUILD_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" -DWEB_SITE_DIR="$(abspath $(WEB_DIR))"
	cmake --build $(WEB_BUILD_DIR)
	@echo "web: $(WEB_DIR)/ (exemusic.wasm $$(stat -c %s $(WEB_DIR)/exemusic.wasm) bytes)"

# The suite runs twice: a normal build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer. A third build under ThreadSanitizer runs the
# tests labelled stress alone: the render thread's start/stop stress test.
# The Windows checks: the 32-bit player, and a 64-bit Windows build of the
# player and its test programs, which the normal build's tests run under Wine
# (wine64: this machine need not run 32-bit code for them). Where Wine or
# mingw-w64 could not be installed they are skipped, except in CI.
windows-checks: windows
	cmake -S . -B $(WINDOWS_CHECKS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" -DBUILD_WINDOWS_CHECKS=ON
	cmake --build $(WINDOWS_CHECKS_DIR)
	cmake -S . -B $(BUILD_DIR) -DWINDOWS_PROGRAMS_DIR="$(abspath $(WINDOWS_CHECKS_DIR)/bin)"
	cmake --build $(BUILD_DIR)

# The web page's tests (ctest -L web) open the page that make web writes.
test: web build
	@if command -v wine >/dev/null 2>&1 && command -v i686-w64-mingw32-g++-win32 >/dev/null 2>&1 && \
	    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && \
	    command -v Xvfb >/dev/null 2>&1; then \
	  $(MAKE) --no-print-directory windows-checks; \
	elif [ "$$CI" = true ]; then \
	  echo "make test: Wine, mingw-w64, Xvfb or xdotool is missing" >&2; exit 1; \
	else \
	  echo "make test: Wine, mingw-w64, Xvfb or xdotool is missing: the Windows checks are skipped" >&2; \
	fi
	cmake -S . -B $(SANITIZE_DIR) -G Ninja $(TEST_PARTS) -DBUILD_BENCHMARKS=OFF -DSANITIZE=ON
	cmake --build $(SANITIZE_DIR)
	cmake -S . -B $(THREAD_SANITIZE_DIR) -G Ninja $(TEST_PARTS) -DBUILD_BENCHMARKS=OFF -DSANITIZE_THREADS=ON
	cmake --build $(THREAD_SANITIZE_DIR) --target stress_tests
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS) -LE windows
	cd $(THREAD_SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS) -L stress

# The fuzzers, FUZZ_SECONDS each, in a clang build of their own under ASan +
# UBSan. What they find is kept in tests/data/fuzz, which make test replays.
fuzz:
	@scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=ON -DBUILD_FUZZERS=ON \
	  -DBUILD_TESTING=OFF -DBUILD_SONGTOOL=OFF -DBUILD_BENCHMARKS=OFF
	cmake --build $(FUZZ_DIR) --target image_fuzzer xm_fuzzer make_fuzz_seeds
	scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(THREAD_SANITIZE_DIR) $(SONG_DIR) $(WINDOWS_DIR) $(WINDOWS_CHECKS_DIR) \
	  $(FUZZ_DIR) $(WEB_BUILD_DIR) $(WEB_DIR)

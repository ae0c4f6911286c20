# The two commands a new machine needs: `make play` and `make test`.
# `make play` installs and builds only what the player needs; `make test`
# installs and builds everything.
# `make play SONG=song.xm [BANNER=banner.txt]` converts a module and plays it;
# `make player SONG=...` only builds that player (in build-song/bin/).
# `make install [PREFIX=/usr/local] [DESTDIR=stage]` installs songtool and the
# player.
#
# Every target installs its packages first, then configures each tree it uses
# with every option that tree depends on, given in full each time: what an
# earlier command, or an earlier failure, left in a tree's cache never decides
# what a later command builds.
BUILD_DIR := build
SANITIZE_DIR := build-sanitize
THREAD_SANITIZE_DIR := build-tsan
SONG_DIR := build-song
WINDOWS_DIR := build-win32
WINDOWS_TOOLS_DIR := build-win32-tools
WINDOWS_CHECKS_DIR := build-win64
WINDOWS64_TOOLS_DIR := build-win64-tools
WINDOWS32_CHECKS_DIR := build-win32-checks
FUZZ_DIR := build-fuzz
WEB_BUILD_DIR := build-wasm
WEB_DIR := build-web
FUZZ_SECONDS := 600
JOBS := $(shell nproc 2>/dev/null || echo 2)
SONG :=
BANNER :=
PREFIX := /usr/local
DESTDIR :=

# Configures TREE with Ninja and the options given (scripts/configure).
configure = scripts/configure $(1) $(2)

# The native tree as the player's own commands use it: the player and the
# tools that embed its song, with songtool only where a module is converted
# (SONGTOOL=ON), and no tests or benchmarks whatever else the machine has.
# TrueSpeech through libavcodec follows the machine (on where libavcodec-dev
# is installed, as `make test` installs it), so that the player's objects
# stay the same whichever of the commands built them last.
SONGTOOL := $(if $(SONG),ON,OFF)
PLAYER_PARTS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SONGTOOL=$(SONGTOOL) -DBUILD_TESTING=OFF \
  -DBUILD_BENCHMARKS=OFF -DWITH_LIBAVCODEC=$$(pkg-config --exists libavcodec libavutil && echo ON || echo OFF)
# The parts the tests need, turned on so that a missing package stops the
# configure step instead of leaving them out.
TEST_PARTS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SONGTOOL=ON -DBUILD_TESTING=ON -DWITH_LIBAVCODEC=ON
# The Windows checks run where Wine, both mingw-w64 compilers, the virtual
# display and its key presses are installed (decided after install-deps);
# those of the 32-bit build where this machine also runs 32-bit code and has
# the 32-bit Wine.
windows_check_tools := wine i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix \
  xdotool Xvfb
have_windows_check_tools = $(shell for tool in $(windows_check_tools); do \
  command -v $$tool >/dev/null 2>&1 || exit 0; done; echo yes)
have_windows32_checks = $(if $(have_windows_check_tools),$(shell scripts/runs-32-bit-code && \
  test -x /usr/lib/wine/wine && echo yes))
# A 64-bit songtool.exe stands in for the 32-bit one where that cannot run.
windows64_songtool = $(if $(have_windows_check_tools),$(if $(have_windows32_checks),,$(abspath \
  $(WINDOWS64_TOOLS_DIR)/bin/songtool.exe)))
# build/ as make build and make test configure it: everything, and the tests
# of the web page and of the Windows programs where those are built.
ALL_PARTS = $(TEST_PARTS) -DBUILD_BENCHMARKS=ON -DWEB_SITE_DIR="$(abspath $(WEB_DIR))" \
  -DWINDOWS_PROGRAMS_DIR="$(if $(have_windows_check_tools),$(abspath $(WINDOWS_CHECKS_DIR)/bin))" \
  -DWINDOWS32_PROGRAMS_DIR="$(if $(have_windows32_checks),$(abspath $(WINDOWS32_CHECKS_DIR)/bin))" \
  -DWINDOWS64_SONGTOOL="$(windows64_songtool)"

.PHONY: play player windows windows-checks web test fuzz build clean deps install \
  native-tree-for-test web-site windows-player windows-songtool windows-check-programs test-trees

deps:
	@scripts/install-deps test

build: deps
	@$(MAKE) --no-print-directory native-tree-for-test

# Configured and built after install-deps test (a make of its own, so that
# the Windows tools are looked for once they may be installed).
native-tree-for-test:
	$(call configure,$(BUILD_DIR),$(ALL_PARTS))
	cmake --build $(BUILD_DIR)

# The player's exit status is that of closing the sound device: 2 when none
# could be opened and the song played on the silent clock instead. On a
# machine without sound that is the expected end, so it is told in words
# rather than as a failed build.
run_player = status=0; $(1) || status=$$?; \
  if [ $$status -eq 2 ]; then \
    echo 'make play: no sound device was found, so the song played silently (exit status 2)' >&2; \
  else exit $$status; fi

# The packed size of the song image a tree's player carries, as embed_image
# wrote it into the tree's generated source.
packed_image_size = $$(sed -n 's|^// Packed image: \([0-9]*\) bytes$$|\1|p' $(1)/generated/song_image.cpp)

ifeq ($(SONG),)
play:
	@scripts/install-deps play
	$(call configure,$(BUILD_DIR),$(PLAYER_PARTS))
	cmake --build $(BUILD_DIR) --target marigaunt
	@echo "play: $(BUILD_DIR)/bin/marigaunt, $$(stat -c %s $(BUILD_DIR)/bin/marigaunt) bytes (a development build with" \
	  "its symbols; make player and make windows give the packed programs), its song image" \
	  "$(call packed_image_size,$(BUILD_DIR)) bytes packed"
	@$(call run_player,$(BUILD_DIR)/bin/marigaunt)
else
play: player
	@$(call run_player,$(SONG_DIR)/bin/marigaunt)
endif

# The player around the module SONG, with the text file BANNER as its banner;
# without BANNER, convert makes one from the module (its name, one pass's
# length, the program's own size and codecs). A release build, stripped and packed
# by exepack (marigaunt-unpacked beside it): the program as it is handed on.
player:
	@test -n "$(SONG)" || { echo "make player: give the module, as in make player SONG=song.xm" >&2; exit 1; }
	@scripts/install-deps songtool
	$(call configure,$(BUILD_DIR),$(PLAYER_PARTS))
	cmake --build $(BUILD_DIR) --target songtool exepack exepack_stub
	@mkdir -p $(SONG_DIR)
	$(BUILD_DIR)/bin/songtool convert "$(SONG)" -o $(SONG_DIR)/song.img $(if $(BANNER),,--banner $(SONG_DIR)/banner.txt)
	$(call configure,$(SONG_DIR),-DCMAKE_BUILD_TYPE=Release -DSONG_IMAGE="$(abspath $(SONG_DIR)/song.img)" \
	  -DSONG_BANNER="$(abspath $(if $(BANNER),$(BANNER),$(SONG_DIR)/banner.txt))" -DWITH_LIBAVCODEC=OFF \
	  -DBUILD_SONGTOOL=OFF -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DPACK_PLAYER=ON)
	scripts/settle-banner-size "$(if $(BANNER),,$(SONG_DIR)/banner.txt)" $(SONG_DIR)/bin/marigaunt sh -c \
	  "cmake --build $(SONG_DIR) --target marigaunt && strip $(SONG_DIR)/bin/marigaunt-unpacked && \
	  $(BUILD_DIR)/bin/exepack --stub $(BUILD_DIR)/bin/exepack_stub $(SONG_DIR)/bin/marigaunt-unpacked \
	  $(SONG_DIR)/bin/marigaunt"
	@echo "player: $(SONG_DIR)/bin/marigaunt, $$(stat -c %s $(SONG_DIR)/bin/marigaunt) bytes as shipped (release build," \
	  "stripped, packed; $$(stat -c %s $(SONG_DIR)/bin/marigaunt-unpacked) bytes unpacked), around a song image of" \
	  "$$(stat -c %s $(SONG_DIR)/song.img) bytes, $(call packed_image_size,$(SONG_DIR)) packed"

# The player as a 32-bit Windows program, build-win32/bin/marigaunt.exe,
# stripped (with no time stamp: the same sources and song give the same
# bytes, those songtool exe writes) and packed (marigaunt-unpacked.exe beside it); with SONG (and
# BANNER) around that module, converted here first, with a banner made from
# the module when there is no BANNER. Beside it songtool.exe, stripped, with
# the stubs its exe command fills.
# The image and banner are turned into code by the native build's tools.
windows:
	@scripts/install-deps windows
	$(call configure,$(BUILD_DIR),$(PLAYER_PARTS))
	cmake --build $(BUILD_DIR) --target embed_image make_stub exepack player_stub $(if $(SONG),songtool)
	@$(MAKE) --no-print-directory windows-player
	@$(MAKE) --no-print-directory windows-songtool

# The cross build itself, from the native tools in build/bin.
windows-player:
	$(if $(SONG),@mkdir -p $(WINDOWS_DIR))
	$(if $(SONG),$(BUILD_DIR)/bin/songtool convert "$(SONG)" -o $(WINDOWS_DIR)/song.img \
	  $(if $(BANNER),,--banner $(WINDOWS_DIR)/banner.txt))
	$(call configure,$(WINDOWS_DIR),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" \
	  -DSONG_IMAGE="$(if $(SONG),$(abspath $(WINDOWS_DIR)/song.img),$(abspath assets/song.img))" \
	  -DSONG_BANNER="$(if $(BANNER),$(abspath $(BANNER)),$(if $(SONG),$(abspath $(WINDOWS_DIR)/banner.txt)))" \
	  -DPACK_PLAYER=ON)
	scripts/settle-banner-size "$(if $(SONG),$(if $(BANNER),,$(WINDOWS_DIR)/banner.txt))" $(WINDOWS_DIR)/bin/marigaunt.exe \
	  sh -c "cmake --build $(WINDOWS_DIR) --target marigaunt exepack_stub player_stub && \
	  SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip $(WINDOWS_DIR)/bin/marigaunt-unpacked.exe && \
	  $(BUILD_DIR)/bin/exepack --stub $(WINDOWS_DIR)/bin/exepack_stub.exe $(WINDOWS_DIR)/bin/marigaunt-unpacked.exe \
	  $(WINDOWS_DIR)/bin/marigaunt.exe"
	cp $(WINDOWS_DIR)/bin/marigaunt-windows.stub $(BUILD_DIR)/bin/
	@echo "windows: $(WINDOWS_DIR)/bin/marigaunt.exe ($$(stat -c %s $(WINDOWS_DIR)/bin/marigaunt.exe) bytes, packed;" \
	  "$$(stat -c %s $(WINDOWS_DIR)/bin/marigaunt-unpacked.exe) bytes unpacked), its song image" \
	  "$(call packed_image_size,$(WINDOWS_DIR)) bytes packed"

# songtool.exe, a tree of its own: the tools alone, on our own decoders
# (with the song of the native build's songtool embedded).
# TREE, TOOLCHAIN: configures and builds a songtool.exe.
songtool_exe = $(call configure,$(1),-DCMAKE_TOOLCHAIN_FILE=$(2) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" -DBUILD_SONGTOOL=ON) && cmake --build $(1) --target songtool

windows-songtool:
	$(call songtool_exe,$(WINDOWS_TOOLS_DIR),cmake/mingw-i686.cmake)
	i686-w64-mingw32-strip -o $(WINDOWS_DIR)/bin/songtool.exe $(WINDOWS_TOOLS_DIR)/bin/songtool.exe
	cp $(BUILD_DIR)/bin/marigaunt-linux.stub $(WINDOWS_DIR)/bin/
	@echo "windows: $(WINDOWS_DIR)/bin/songtool.exe ($$(stat -c %s $(WINDOWS_DIR)/bin/songtool.exe) bytes, stripped)"

# The web page in build-web/: its files and exemusic.wasm, the player library
# and the XM converter built to WebAssembly (build-wasm/ is its build tree),
# and the Windows player's stub, which the page fills with its song for a
# .exe: the Windows build comes first, as make windows builds it.
# Any static web server serves it, e.g. python3 -m http.server -d build-web.
# The embedded song is turned into code by the native build's tools.
web:
	@scripts/install-deps web
	$(call configure,$(BUILD_DIR),$(PLAYER_PARTS))
	cmake --build $(BUILD_DIR) --target embed_image make_stub exepack
	@$(MAKE) --no-print-directory windows-player
	@$(MAKE) --no-print-directory web-site

# The WebAssembly build itself, from the native tools in build/bin, with the
# Windows stub where the Windows build made one.
web-site:
	$(call configure,$(WEB_BUILD_DIR),-DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" -DWEB_SITE_DIR="$(abspath $(WEB_DIR))" \
	  -DWINDOWS_PLAYER_STUB="$(abspath $(WINDOWS_DIR)/bin/marigaunt-windows.stub)")
	cmake --build $(WEB_BUILD_DIR)
	@echo "web: $(WEB_DIR)/ (exemusic.wasm $$(stat -c %s $(WEB_DIR)/exemusic.wasm) bytes;" \
	  "$$(stat -c '%n %s bytes' $(WEB_DIR)/marigaunt-windows.stub 2>/dev/null || echo 'no Windows stub: no .exe'))"

# songtool, the player of the built-in song (stripped), the stubs songtool exe
# fills in and the manual pages, under PREFIX (bin/, lib/exemusic/,
# share/man/man1/), staged under DESTDIR when it is given; built first in the
# native tree as make player configures it.
install: SONGTOOL := ON
install:
	@scripts/install-deps songtool
	$(call configure,$(BUILD_DIR),$(PLAYER_PARTS))
	cmake --build $(BUILD_DIR) --target songtool marigaunt player_stub
	DESTDIR="$(abspath $(DESTDIR))" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

# The Windows checks: the 32-bit player and songtool.exe, and Windows builds
# of the player's test programs, which the normal build's tests run under
# Wine: a 64-bit one everywhere (wine64: the machine need not run 32-bit code
# for it), a 32-bit one where the machine runs 32-bit code and the 32-bit Wine
# is installed, and elsewhere a 64-bit songtool.exe in the 32-bit one's stead.
windows-checks: deps
	@$(MAKE) --no-print-directory native-tree-for-test
	@$(MAKE) --no-print-directory windows-player
	@$(MAKE) --no-print-directory windows-songtool
	@$(MAKE) --no-print-directory windows-check-programs

windows-check-programs:
	$(call configure,$(WINDOWS_CHECKS_DIR),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" -DBUILD_WINDOWS_CHECKS=ON)
	cmake --build $(WINDOWS_CHECKS_DIR)
ifeq ($(have_windows32_checks),yes)
	$(call configure,$(WINDOWS32_CHECKS_DIR),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686-checks.cmake \
	  -DHOST_TOOLS_DIR="$(abspath $(BUILD_DIR)/bin)" -DBUILD_WINDOWS_CHECKS=ON)
	cmake --build $(WINDOWS32_CHECKS_DIR)
else
	$(call songtool_exe,$(WINDOWS64_TOOLS_DIR),cmake/mingw-x86_64.cmake)
endif

# The suite runs twice: a normal build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer. A third build under ThreadSanitizer runs the
# tests labelled stress alone: the render thread's start/stop stress test.
# The web page's tests (ctest -L web) open the page that web-site writes.
# After each run, the tests it skipped are listed, one line each with why.
# Where Wine or mingw-w64 could not be installed the Windows checks are
# skipped, except in CI.
# ctest in TREE with OPTIONS, then the tests it skipped, whether it passed or
# failed.
run_tests = status=0; (cd $(1) && ctest --output-on-failure -j$(JOBS) $(2)) || status=$$?; \
  scripts/skipped-tests $(1); exit $$status

test: deps
	@$(MAKE) --no-print-directory test-trees
	$(call run_tests,$(BUILD_DIR))
	$(call run_tests,$(SANITIZE_DIR),-LE windows)
	$(call run_tests,$(THREAD_SANITIZE_DIR),-L stress)

# The Windows build comes before the web page, which carries its stub.
test-trees:
	@$(MAKE) --no-print-directory native-tree-for-test
ifeq ($(have_windows_check_tools),yes)
	@$(MAKE) --no-print-directory windows-player
	@$(MAKE) --no-print-directory windows-songtool
	@$(MAKE) --no-print-directory windows-check-programs
else
	@if [ "$$CI" = true ]; then echo "make test: Wine, mingw-w64, Xvfb or xdotool is missing" >&2; exit 1; fi
	@echo "make test: Wine, mingw-w64, Xvfb or xdotool is missing: the Windows checks are skipped" >&2
endif
	@$(MAKE) --no-print-directory web-site
	$(call configure,$(SANITIZE_DIR),$(TEST_PARTS) -DBUILD_BENCHMARKS=OFF -DSANITIZE=ON -DSANITIZE_THREADS=OFF)
	cmake --build $(SANITIZE_DIR)
	$(call configure,$(THREAD_SANITIZE_DIR),$(TEST_PARTS) -DBUILD_BENCHMARKS=OFF -DSANITIZE_THREADS=ON -DSANITIZE=OFF)
	cmake --build $(THREAD_SANITIZE_DIR) --target stress_tests

# The fuzzers, FUZZ_SECONDS each, in a clang build of their own under ASan +
# UBSan. What they find is kept in tests/data/fuzz, which make test replays.
fuzz:
	@scripts/install-deps fuzz
	$(call configure,$(FUZZ_DIR),-DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=ON -DBUILD_FUZZERS=ON \
	  -DBUILD_TESTING=OFF -DBUILD_SONGTOOL=OFF -DBUILD_BENCHMARKS=OFF -DWITH_LIBAVCODEC=ON)
	cmake --build $(FUZZ_DIR) --target image_fuzzer xm_fuzzer unpack_fuzzer make_fuzz_seeds
	scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(THREAD_SANITIZE_DIR) $(SONG_DIR) $(WINDOWS_DIR) $(WINDOWS_TOOLS_DIR) \
	  $(WINDOWS_CHECKS_DIR) $(WINDOWS64_TOOLS_DIR) $(WINDOWS32_CHECKS_DIR) $(FUZZ_DIR) $(WEB_BUILD_DIR) $(WEB_DIR)

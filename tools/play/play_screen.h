// What `songtool play` shows, as text: the header, the pattern rows around
// the one being heard with that row highlighted, a level meter under each
// channel shown, and the keys. Built from a snapshot of the playback, so that
// drawing never touches what the render thread writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/playback.h"
#include "tools/image/image_writer.h"

// The playback at one moment, and the song it plays.
struct PlayView {
    const ImageSong* song = nullptr;
    std::string file;
    std::string codecs;      // e.g. "alaw 12, gsm 2"
    std::string pass_time;   // one pass, "m:ss.s"; ends in '+' when the pass was cut short
    int32_t elapsed_ms = 0;  // of the block being heard
    unsigned order = 0;
    unsigned row = 0;
    LevelRecord levels{};
    bool paused = false;
    int first_channel = 0;  // the leftmost channel shown
};

struct ScreenText {
    std::vector<std::string> lines;  // each at most the screen's width
    int highlighted = -1;            // the line of the row being heard
};

// How many channels' columns fit in `width` characters (at least one).
int channels_fitting(int width);

// The screen of `width` x `height` characters for the view; on a screen too
// small for the pattern rows, the header lines that fit.
ScreenText draw_screen(const PlayView& view, int width, int height);

// One frame for a terminal: the cursor sent home, every line overwritten to
// the screen's width (the highlighted one in reverse video), the rest of the
// screen cleared below. Nothing is cleared before it is drawn over, so the
// screen does not flicker.
std::string terminal_frame(const ScreenText& screen, int width);

// The line that stands for the screen when standard output is no terminal.
std::string status_line(const PlayView& view);

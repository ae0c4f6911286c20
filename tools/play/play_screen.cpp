/*
 * Turns a PlayView snapshot into lines of text, then into terminal bytes. draw_screen stacks three
 * header lines, the channel names, the level bars, the pattern rows centred on the heard row, and
 * the key help, each cut to the screen width. terminal_frame then pads each line and wraps the
 * highlighted one in reverse video. pattern_of guards every lookup of the current pattern. A
 * screen with no room for rows, or with no valid pattern, gets only header lines.
 */
#include "tools/play/play_screen.h"

#include <algorithm>
#include <cstdio>

#include "tools/play/level_meter.h"
#include "tools/play/player_keys.h"
#include "tools/report/tracker_notation.h"
#include "tools/report/tracker_report.h"

namespace {

// channels_fitting divides by column_width, so it must equal the width of a column that row_line
// writes: a space, a 13-wide cell and " |", which is 1 + 13 + 2 = 16.
constexpr int row_number_width = 5;  // "%3d |"
constexpr int column_width = 16;     // " C-4 01 40 F06 |"
constexpr int cell_width = 13;
constexpr int frames_per_second = 44100;
// The header, the column names, the meters and the keys.
constexpr int lines_around_rows = 6;

std::string fitted(std::string line, int width)
{
    if (static_cast<int>(line.size()) > width)
        line.resize(static_cast<std::size_t>(std::max(width, 0)));
    return line;
}

// Converts milliseconds to frames at 44100 so that play_time can format them. Negative values
// count as 0, and 1500 ms becomes 66150 frames.
std::string time_text(int32_t milliseconds)
{
    return play_time(static_cast<uint64_t>(std::max(milliseconds, 0)) * frames_per_second / 1000);
}

const ImagePattern* pattern_of(const PlayView& view)
{
    const ImageSong& song = *view.song;
    // Returns null when the order is past the end of the list or names a pattern that is missing.
    if (view.order >= song.orders.size() || song.orders[view.order] >= song.patterns.size())
        return nullptr;
    return &song.patterns[song.orders[view.order]];
}

std::vector<std::string> header_lines(const PlayView& view)
{
    const ImageSong& song = *view.song;
    const ImagePattern* pattern = pattern_of(view);
    const unsigned pattern_number = view.order < song.orders.size() ? song.orders[view.order] : 0;
    char line[3][256];
    std::snprintf(line[0], sizeof line[0], "%s  %s", view.paused ? "PAUSED " : "playing", view.file.c_str());
    std::snprintf(line[1], sizeof line[1], "%u channels  speed %u  %u BPM  volume %u  %s",
                  unsigned(song.channel_count), unsigned(view.levels.speed), unsigned(view.levels.bpm),
                  unsigned(view.levels.global_volume), view.codecs.c_str());
    std::snprintf(line[2], sizeof line[2], "%s / %s  order %u/%zu  pattern %u  row %u/%d",
                  time_text(view.elapsed_ms).c_str(), view.pass_time.c_str(), view.order, song.orders.size(),
                  pattern_number, view.row, pattern ? pattern->rows : 0);
    return {line[0], line[1], line[2]};
}

// The row's cells of the channels shown, or empty cells where the pattern
// stores none.
std::string row_line(const PlayView& view, const ImagePattern& pattern, int row, int channels)
{
    char number[16];
    std::snprintf(number, sizeof number, "%3d |", row);
    std::string line = number;
    const unsigned count = view.song->channel_count;
    for (int c = view.first_channel; c < view.first_channel + channels; ++c) {
        // Cells are indexed with the song's full channel count, not the number of channels shown,
        // so scrolling only shifts c.
        const std::size_t at = static_cast<std::size_t>(row) * count + static_cast<unsigned>(c);
        const PatternCell cell = at < pattern.cells.size() ? pattern.cells[at] : PatternCell{};
        line += ' ' + cell_text(cell) + " |";
    }
    return line;
}

int channels_shown(const PlayView& view, int width)
{
    // Never more than the channels left to the right of first_channel, and 0 when first_channel is
    // past the last channel.
    return std::max(0, std::min(channels_fitting(width), int(view.song->channel_count) - view.first_channel));
}

}  // namespace

int channels_fitting(int width)
{
    // An 80-column screen fits (80 − 5) / 16 = 4 channels. Below 21 columns it still claims one.
    return std::max(1, (width - row_number_width) / column_width);
}

ScreenText draw_screen(const PlayView& view, int width, int height)
{
    ScreenText screen;
    for (const std::string& line : header_lines(view))
        screen.lines.push_back(fitted(line, width));
    const int rows_shown = height - lines_around_rows;
    const ImagePattern* pattern = pattern_of(view);
    if (rows_shown < 1 || !pattern) {
        // Keeps only the header lines that fit: a height of 2 keeps two of them, and 3 or more
        // keeps all three.
        screen.lines.resize(static_cast<std::size_t>(std::clamp(height, 0, 3)));
        return screen;
    }
    const int channels = channels_shown(view, width);
    std::string names = "    |";
    std::string meters = "    |";
    for (int c = view.first_channel; c < view.first_channel + channels; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, " %-*s |", cell_width, ("channel " + std::to_string(c + 1)).c_str());
        names += name;
        // Channels past the metered ones show an empty bar.
        const uint8_t level = c < metered_channels ? view.levels.channel[c] : 0;
        meters += ' ' + level_bar(level, cell_width) + " |";
    }
    // ">" marks channels hidden to the right, and "<" in the first column marks those hidden to
    // the left.
    if (view.first_channel + channels < view.song->channel_count)
        names += " >";
    if (view.first_channel > 0)
        names[0] = '<';
    screen.lines.push_back(fitted(names, width));
    screen.lines.push_back(fitted(meters, width));

    // The row heard sits in the middle, the rows before and after it around.
    const int above = (rows_shown - 1) / 2;
    for (int i = 0; i < rows_shown; ++i) {
        const int row = static_cast<int>(view.row) - above + i;
        if (row == static_cast<int>(view.row))
            screen.highlighted = static_cast<int>(screen.lines.size());
        // Rows before the pattern's start or past its end become blank lines, which keeps the
        // heard row in place.
        screen.lines.push_back(row >= 0 && row < pattern->rows ? fitted(row_line(view, *pattern, row, channels), width)
                                                               : std::string());
    }
    screen.lines.push_back(fitted(player_keys_help, width));
    return screen;
}

std::string terminal_frame(const ScreenText& screen, int width)
{
    std::string frame = "\x1b[H";
    for (std::size_t i = 0; i < screen.lines.size(); ++i) {
        const std::string& line = screen.lines[i];
        const bool highlighted = static_cast<int>(i) == screen.highlighted;
        if (highlighted)
            frame += "\x1b[7m";
        frame += line;
        // Padding to the full width overwrites whatever the previous frame left on the line.
        frame.append(static_cast<std::size_t>(std::max(0, width - static_cast<int>(line.size()))), ' ');
        if (highlighted)
            frame += "\x1b[0m";
        // No line feed after the last line: it would scroll a full screen.
        if (i + 1 < screen.lines.size())
            frame += "\r\n";
    }
    frame += "\x1b[J";
    return frame;
}

std::string status_line(const PlayView& view)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s / %s  order %u  row %u%s", time_text(view.elapsed_ms).c_str(),
                  view.pass_time.c_str(), view.order, view.row, view.paused ? "  paused" : "");
    return line;
}

// Pattern cells written the way trackers show them.
#pragma once

#include <cstdio>
#include <string>

#include "song/song.h"
#include "tools/image/image_writer.h"

// "C-4 01 40 F06": note, instrument, volume column and effect, with dots for
// what the cell leaves empty; "===" is key-off.
std::string cell_text(const PatternCell& cell);

// One row of a pattern: its number, then each channel's cell after a "|".
std::string pattern_row_text(const ImageSong& song, const ImagePattern& pattern, int row);

// Every pattern, row by row, each row numbered and its channels separated by "|".
void print_patterns(const ImageSong& song, std::FILE* out);

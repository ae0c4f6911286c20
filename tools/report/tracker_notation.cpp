/*
 * Formats pattern cells as tracker-style text, with note, instrument, volume column and effect
 * separated by spaces and empty fields shown as dots. It prints every pattern of a song row by
 * row, each row numbered and its channels separated by bars.
 */
#include "tools/report/tracker_notation.h"

#include "song/effect_numbers.h"
#include "song/song.h"

namespace {

std::string note_text(uint8_t note)
{
    static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 0)
        return "...";
    if (note == key_off_note)
        return "===";
    if (note > key_off_note)
        return "???";
    // Notes count from 1: note 1 is "C-0", 13 is "C-1" and 49 is "C-4".
    return names[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

std::string hex2(unsigned value)
{
    char text[4];
    // Masking to one byte keeps the text to two hex digits.
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Volume column: a volume 00..40 (hex), or a command letter and its digit.
std::string volume_text(uint8_t volume)
{
    // Bytes 0x10 to 0x50 are volumes 0 to 0x40, so 0x50 shows as "40".
    if (volume >= 0x10 && volume <= 0x50)
        return hex2(volume - 0x10);
    static const char letters[] = "......-+DUSVPLRM";
    // The high nibble picks the letter and the low nibble the digit: 0x6A shows as "-A".
    const char letter = letters[volume >> 4];
    if (letter == '.' || (volume >= 0x51 && volume <= 0x5F))
        return "..";
    return std::string(1, letter) + "0123456789ABCDEF"[volume & 0x0F];
}

std::string effect_text(uint8_t effect, uint8_t param)
{
    // Only effect 0 with parameter 0 is empty; effect 0 with a nonzero parameter is still shown.
    if (effect == 0 && param == 0)
        return "...";
    return effect_letter(effect) + hex2(param);
}

}  // namespace

std::string cell_text(const PatternCell& cell)
{
    return note_text(cell.note) + ' ' + (cell.instrument ? hex2(cell.instrument) : "..") + ' ' +
           volume_text(cell.volume) + ' ' + effect_text(cell.effect, cell.param);
}

std::string pattern_row_text(const ImageSong& song, const ImagePattern& pattern, int row)
{
    char number[16];
    std::snprintf(number, sizeof number, "%3d |", row);
    std::string text = number;
    for (unsigned channel = 0; channel < song.channel_count; ++channel) {
        // Cells are stored row by row, with channel_count cells per row.
        const PatternCell& cell = pattern.cells[std::size_t(row) * song.channel_count + channel];
        text += ' ' + cell_text(cell) + " |";
    }
    return text;
}

void print_patterns(const ImageSong& song, std::FILE* out)
{
    for (std::size_t p = 0; p < song.patterns.size(); ++p) {
        const ImagePattern& pattern = song.patterns[p];
        std::fprintf(out, "\npattern %zu, %d rows\n", p, pattern.rows);
        for (int row = 0; row < pattern.rows; ++row)
            std::fprintf(out, "%s\n", pattern_row_text(song, pattern, row).c_str());
    }
}

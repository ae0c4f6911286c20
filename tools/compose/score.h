// A small notation for writing patterns in code: a sheet of rows and channels,
// note names, lines of notes on a grid and drum rows one character per row.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "song/effect_numbers.h"
#include "tools/image/image_writer.h"

inline constexpr int channel_count = 8;

// Extended effect parameters: the high nibble picks the command.
inline constexpr uint8_t retrigger = extended_retrigger << 4;
inline constexpr uint8_t note_cut = extended_note_cut << 4;
inline constexpr uint8_t note_delay = extended_note_delay << 4;
inline constexpr uint8_t pattern_delay = extended_pattern_delay << 4;

// Volume-column bytes.
inline constexpr uint8_t set_volume(int v) { return static_cast<uint8_t>(0x10 + v); }
inline constexpr uint8_t volume_down(int v) { return static_cast<uint8_t>(0x60 + v); }
inline constexpr uint8_t volume_up(int v) { return static_cast<uint8_t>(0x70 + v); }
inline constexpr uint8_t panning_to(int y) { return static_cast<uint8_t>(0xC0 + y); }

// "C4" is middle C (note 49), "A4" 440 Hz, "F#2" or "Bb3" with accidentals.
uint8_t note(std::string_view name);

class Sheet {
public:
    explicit Sheet(int rows);

    PatternCell& at(int row, int channel);
    int rows() const { return rows_; }

    // Tokens separated by blanks, one every `step` rows from `row`:
    //   A4   the note with `instrument` (restarts its envelopes)
    //   ~A4  the note alone, carrying on the playing sound's envelopes
    //   /A4  slides to the note with tone portamento `slide`
    //   ^    key off,  .  nothing
    void line(int channel, int row, int step, std::string_view tokens, uint8_t instrument, uint8_t slide = 0x20);

    // One character every `step` rows from `row`: x plays `pitch` at the
    // instrument's volume, o softer, - a ghost note, d the note one tick late.
    void hits(int channel, int row, int step, std::string_view steps, uint8_t instrument, uint8_t pitch);

    void effect(int channel, int row, uint8_t effect, uint8_t param);
    void volume(int channel, int row, uint8_t volume);

    // Rows first_row .. first_row + rows - 1 as a pattern.
    ImagePattern pattern(int first_row, int rows) const;

private:
    int rows_;
    std::vector<PatternCell> cells_;
};

// The parts of the song and what they share. At speed 3 a beat is eight rows,
// a bar 32 and a pattern two bars; a sixteenth note is two rows.
#pragma once

#include <string_view>
#include <vector>

#include "tools/compose/instruments.h"
#include "tools/compose/score.h"

inline constexpr int bar_rows = 32;
inline constexpr int pattern_rows = 64;

// The channels and what they mostly carry.
enum ChannelRole : int {
    kick_channel,
    snare_channel,
    hat_channel,
    bass_channel,
    lead_channel,
    chord_channel,
    pad_channel,
    echo_channel,
};

// Drum hits in sixteenths (one character each, see Sheet::hits).
void drum_bar(Sheet& sheet, int channel, int row, std::string_view sixteenths, Sound sound, const char* pitch = "C4");

// Copies the notes of channel `from` between rows first and last to channel
// `to`, `delay` rows later (a diatonic third lower in A minor with
// `third_lower`), played by `sound` at `volume` and panning `pan`. A legato echo names its
// instrument only where a phrase starts and glides on from there (slides
// included); otherwise each note restarts the sound.
struct Echo {
    int from, to, first, last, delay;
    Sound sound;
    uint8_t volume, pan;
    bool legato;
    bool third_lower = false;
};
void echo(Sheet& sheet, const Echo& how);

// Arpeggio on `channel` from `row` for `rows` rows: the chord's third and fifth
// above the note, written as the 0xy parameter.
void arpeggiate(Sheet& sheet, int channel, int row, int rows, uint8_t chord);
inline constexpr uint8_t major_arpeggio = 0x47;
inline constexpr uint8_t minor_arpeggio = 0x37;

// A crash: noise released at once (K00), so it decays from the start.
void crash(Sheet& sheet, int channel, int row);

// Keeps a tone portamento that starts at `row` going for `rows` more rows.
void glide(Sheet& sheet, int channel, int row, int rows);

// Puts `effect` with parameter `first` at `row`, then the effect with
// parameter 0 (its remembered value) on the following `rows` - 1 rows.
void sustain_effect(Sheet& sheet, int channel, int row, int rows, uint8_t effect, uint8_t first);

// The tune, a bar a line in sixteenths (see Sheet::line): Am F C G Am F G Am.
extern const char* const theme_melody[8];

// Appends the sheet's patterns of pattern_rows rows each.
void add_patterns(std::vector<ImagePattern>& patterns, const Sheet& sheet);

// The patterns in playing order.
std::vector<ImagePattern> opening_patterns();  // intro, theme, variation
std::vector<ImagePattern> closing_patterns();  // breakdown, build, climax, ending

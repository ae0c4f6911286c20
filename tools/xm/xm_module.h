// A FastTracker 2 module (XM) as read from its file, before conversion:
// plain values in the module's own terms, samples already expanded to 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"
#include "tools/image/instrument_fields.h"

struct XmSample {
    std::string name;
    std::vector<int16_t> data;  // mono 16-bit, 8-bit data shifted up
    uint32_t loop_start = 0;    // in samples
    uint32_t loop_length = 0;   // 0 when the sample does not loop
    uint8_t loop_type = 0;      // 0 none, else one StoredLoop bit
    uint8_t volume = 0;         // 0..64
    int8_t finetune = 0;
    uint8_t panning = 128;      // 0 left .. 255 right
    int8_t relative_note = 0;
    uint32_t stored_bytes = 0;  // what its data takes in the file
};

// The envelope of a song image; a module's has at most 12 points and only
// the EnvelopeFlag bits in its type.
using XmEnvelope = ImageEnvelope;

struct XmInstrument {
    std::string name;
    std::array<uint8_t, 96> keymap{};
    XmEnvelope volume_envelope;
    XmEnvelope panning_envelope;  // levels 0 left .. 64 right
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;
    std::vector<XmSample> samples;  // at most 16
};

struct XmPattern {
    int rows = 64;                   // 1..256
    std::vector<PatternCell> cells;  // rows x channels, row-major
};

struct XmModule {
    std::string name;
    std::string tracker;
    unsigned channels = 0;        // 1..32
    std::vector<uint8_t> orders;  // the played order list, 1..255 entries
    unsigned restart_position = 0;
    bool linear_frequencies = true;
    unsigned speed = 6;   // ticks per row
    unsigned bpm = 125;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;  // instrument 1 first
    std::vector<std::string> warnings;      // what reading had to change
};

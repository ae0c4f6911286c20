// Writes song images from an in-memory description of a song.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "song/song.h"
#include "tools/image/instrument_fields.h"

struct ImageSample {
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;  // exclusive, in decoded samples
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;  // StoredLoop bits
    uint8_t panning = 128;
    int8_t relative_note = 0;
    // The compressed block; a sample without codec bytes is stored without one.
    uint32_t decoded_bytes = 0;
    uint8_t format_index = 0;
    uint8_t crossfade_percent = 0;
    uint8_t gain = 0;
    std::vector<uint8_t> codec_bytes;
};

struct ImageInstrument {
    std::array<uint8_t, 96> keymap{};
    ImageEnvelope volume_envelope;
    ImageEnvelope panning_envelope;
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;  // as stored: the player doubles it
    std::vector<ImageSample> samples;
};

struct ImagePattern {
    int rows = 64;                   // 1..256
    std::vector<PatternCell> cells;  // rows x channel_count, row-major; empty means all cells empty
};

struct ImageSong {
    uint8_t restart_position = 0;
    uint8_t channel_count = 1;
    uint8_t initial_speed = 6;
    uint8_t initial_bpm = 125;
    std::vector<uint8_t> orders;  // played order positions, at most 256
    std::vector<ImagePattern> patterns;
    std::vector<ImageInstrument> instruments;
    // Instruments without samples take only the 6 bytes the loader reads
    // instead of a full header.
    bool compact_empty_instruments = false;
};

// Packs one cell in its shortest form.
void pack_cell(const PatternCell& cell, std::vector<uint8_t>& out);

// The image of the song; throws std::invalid_argument when the description
// cannot be stored (too many orders, patterns, channels, rows or samples).
std::vector<uint8_t> write_song_image(const ImageSong& song);

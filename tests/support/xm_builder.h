// FastTracker 2 modules (XM 0x0104, or the older 0x0102 and 0x0103 layouts)
// built in code for tests, with knobs for the layouts real trackers write. A
// file cut short is the built one resized.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"
#include "tools/xm/xm_module.h"

struct XmFileSample {
    std::string name{};
    std::vector<int16_t> data{};  // stored 8-bit (value >> 8) unless sixteen_bit
    std::vector<int16_t> right{};  // when not empty: a stereo sample, data is the left channel
    bool sixteen_bit = true;
    uint32_t loop_start = 0;  // in samples; written in bytes as the format wants
    uint32_t loop_length = 0;
    uint8_t loop_bits = 0;  // the type byte's loop bits as written
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
};

struct XmFileInstrument {
    std::string name{};
    std::vector<uint8_t> keymap = std::vector<uint8_t>(96, 0);
    XmEnvelope volume_envelope;
    XmEnvelope panning_envelope;
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;
    std::vector<XmFileSample> samples;
    // The header size field; the header is cut or padded to it (0 writes the
    // full 263-byte header).
    uint32_t header_size = 263;
};

struct XmFilePattern {
    int rows = 64;                   // written as is, so 0 and above 256 can be tried
    std::vector<PatternCell> cells;  // rows x channels; empty: stored without cell bytes
    uint32_t header_length = 9;  // 9 stands for the version's own size (8 in 0x0102)
};

struct XmFile {
    std::string name = "test module";
    uint16_t version = 0x0104;  // 0x0102 and 0x0103 are written in their layouts
    uint32_t header_size = 276;  // the order table holds header_size - 20 entries
    uint16_t channels = 4;
    std::vector<uint8_t> orders = {0};
    uint16_t restart_position = 0;
    uint16_t flags = 1;  // bit 0: linear frequency table
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<XmFilePattern> patterns;
    std::vector<XmFileInstrument> instruments;
};

std::vector<uint8_t> build_xm(const XmFile& file);

// A pattern of the given rows whose cells are all empty but for the ones set.
XmFilePattern xm_pattern(int rows, uint16_t channels);
PatternCell& xm_cell(XmFilePattern& pattern, uint16_t channels, int row, int channel);

// An instrument whose key map sends every note to its one sample.
XmFileInstrument xm_instrument_with(XmFileSample sample);

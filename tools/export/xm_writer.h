// Writing FastTracker 2 modules (XM 0x0104): a whole module from the model
// the XM reader fills, and its sections one by one for a writer that wants
// layouts of its own, such as the tests' builder of unusual modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"
#include "tools/xm/xm_layout.h"
#include "tools/xm/xm_module.h"

struct XmHeaderFields {
    std::string name;
    std::string tracker;
    uint16_t version = xm_layout::version;
    uint32_t size = xm_layout::module_header::standard_size;  // the order table holds size - 20 entries
    std::vector<uint8_t> orders;
    uint16_t restart_position = 0;
    uint16_t channels = 0;
    uint16_t pattern_count = 0;
    uint16_t instrument_count = 0;
    uint16_t flags = xm_layout::module_header::linear_frequencies;
    uint16_t speed = 6;
    uint16_t bpm = 125;
};

// A sample header's fields as they are stored: lengths in bytes, the type
// byte whole.
struct XmSampleHeaderFields {
    std::string name;
    uint32_t length_bytes = 0;
    uint32_t loop_start_bytes = 0;
    uint32_t loop_length_bytes = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
};

// The module header with its order table, orders padded with 0 up to the size.
void put_xm_header(std::vector<uint8_t>& out, const XmHeaderFields& header);

// A pattern header and the cells packed; rows are written as given, so that
// a builder can try 0 or more than 256.
void put_xm_pattern(std::vector<uint8_t>& out, unsigned rows, const std::vector<PatternCell>& cells,
                    uint32_t header_length = xm_layout::pattern_header::bytes);

// The full instrument header, its size field 263; the instrument's own samples
// are not looked at, sample_count is written.
std::vector<uint8_t> xm_instrument_header(const XmInstrument& instrument, std::size_t sample_count);

void put_xm_sample_header(std::vector<uint8_t>& out, const XmSampleHeaderFields& sample);

// 16-bit sample data as the format stores it: each value as its difference
// from the one before.
void put_xm_sample_data(std::vector<uint8_t>& out, const std::vector<int16_t>& samples);

// The module with 16-bit samples and the full header and order table; throws
// std::invalid_argument when the model cannot be stored (more than 256
// orders or patterns, more than 128 instruments, 16 samples an instrument
// or 32 channels, or a pattern whose cells do not fill its rows).
std::vector<uint8_t> write_xm(const XmModule& module);

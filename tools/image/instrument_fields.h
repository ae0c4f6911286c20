// An instrument's fields from its key map to its fade-out: the key map, the
// volume and panning envelopes, auto-vibrato and fade-out. A song image's
// instrument header holds them from keymap_at on, and an XM instrument header
// holds them in the same layout further on, so one reader and one writer
// serve both, given how far the block lies from where a song image has it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "song/bytes.h"
#include "song/image_layout.h"
#include "song/song.h"
#include "tools/image/byte_writer.h"

struct ImageEnvelope {
    std::array<EnvelopePoint, max_envelope_points> points{};
    uint8_t count = 0;
    uint8_t sustain = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
    uint8_t type = 0;  // EnvelopeFlag bits
};

// Reads the block from header + shift into any record with these fields.
template <typename Instrument>
void read_instrument_fields(const uint8_t* header, std::size_t shift, Instrument& instrument)
{
    using namespace image_layout::instrument_header;
    const uint8_t* at = header + shift;
    std::copy_n(at + keymap_at, instrument.keymap.size(), instrument.keymap.begin());
    for (const auto& [envelope, fields] : {std::pair{&instrument.volume_envelope, volume_envelope},
                                           std::pair{&instrument.panning_envelope, panning_envelope}}) {
        const uint8_t* point = at + fields.points_at;
        for (EnvelopePoint& p : envelope->points) {
            p = {read_u16(point), read_u16(point + offsetof(EnvelopePoint, y))};
            point += sizeof(EnvelopePoint);
        }
        envelope->count = at[fields.count_at];
        envelope->sustain = at[fields.sustain_at];
        envelope->loop_start = at[fields.loop_start_at];
        envelope->loop_end = at[fields.loop_end_at];
        envelope->type = at[fields.type_at];
    }
    instrument.vibrato_type = at[vibrato_type_at];
    instrument.vibrato_sweep = at[vibrato_sweep_at];
    instrument.vibrato_depth = at[vibrato_depth_at];
    instrument.vibrato_rate = at[vibrato_rate_at];
    instrument.fadeout = read_u16(at + fadeout_at);
}

// Writes the block at header + shift.
template <typename Instrument>
void write_instrument_fields(const Instrument& instrument, std::size_t shift, uint8_t* header)
{
    using namespace image_layout::instrument_header;
    uint8_t* at = header + shift;
    std::copy(instrument.keymap.begin(), instrument.keymap.end(), at + keymap_at);
    for (const auto& [envelope, fields] : {std::pair{&instrument.volume_envelope, volume_envelope},
                                           std::pair{&instrument.panning_envelope, panning_envelope}}) {
        uint8_t* point = at + fields.points_at;
        for (const EnvelopePoint& p : envelope->points) {
            set_u16(point, p.x);
            set_u16(point + offsetof(EnvelopePoint, y), p.y);
            point += sizeof(EnvelopePoint);
        }
        at[fields.count_at] = envelope->count;
        at[fields.sustain_at] = envelope->sustain;
        at[fields.loop_start_at] = envelope->loop_start;
        at[fields.loop_end_at] = envelope->loop_end;
        at[fields.type_at] = envelope->type;
    }
    at[vibrato_type_at] = instrument.vibrato_type;
    at[vibrato_sweep_at] = instrument.vibrato_sweep;
    at[vibrato_depth_at] = instrument.vibrato_depth;
    at[vibrato_rate_at] = instrument.vibrato_rate;
    set_u16(at + fadeout_at, instrument.fadeout);
}

// The loaded song model: patterns, instruments and samples as the loader builds them
// from a song image, plus the song's playback fields that the replayer keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/image_layout.h"

// A cell's note: 0 none, 1..96 a note to play, then key off.
inline constexpr uint8_t key_off_note = 97;

struct PatternCell {
    uint8_t note;        // 0 none, 1..96 note, key_off_note
    uint8_t instrument;  // 0 none, 1..128 instrument number
    uint8_t volume;      // volume-column byte
    uint8_t effect;
    uint8_t param;
};
static_assert(sizeof(PatternCell) == 5);

struct Pattern {
    int32_t rows;        // 0 for a pattern number the image does not store
    PatternCell* cells;  // rows x channel_count, row-major; null when rows is 0
};

// How a loaded sample plays.
enum LoopMode : uint8_t {
    loop_none = 1,
    loop_forward = 2,
    loop_pingpong = 4,
};

// The loop bits of a sample's stored type byte, which the loader turns into a
// LoopMode: forward wins when both are set.
enum StoredLoop : uint8_t {
    stored_loop_forward = 1,
    stored_loop_pingpong = 2,
};
inline constexpr uint8_t stored_loop_bits = stored_loop_forward | stored_loop_pingpong;

struct Sample {
    int16_t* data;          // decoded 8000 Hz mono samples, length + at least 512 spare
    uint32_t length;
    uint32_t loop_start;
    uint32_t loop_length;
    uint8_t volume;
    int8_t finetune;        // overwritten by E5y during play
    uint8_t loop_mode;      // LoopMode for samples with data
    int32_t panning;
    int8_t relative_note;
};

struct EnvelopePoint {
    uint16_t x;  // tick
    uint16_t y;  // level
};

// Bits of an envelope's type, stored and loaded alike.
enum EnvelopeFlag : uint8_t {
    envelope_on = 1,
    envelope_sustain = 2,  // holds at the sustain point until the key is released
    envelope_loop = 4,
};

inline constexpr int max_samples_per_instrument = 16;
inline constexpr int max_envelope_points = 12;

struct Instrument {
    int32_t sample_count;
    Sample* samples[max_samples_per_instrument];
    // keymap .. fadeout mirror the stored instrument header byte for byte.
    uint8_t keymap[96];
    EnvelopePoint volume_envelope[max_envelope_points];
    EnvelopePoint panning_envelope[max_envelope_points];
    uint8_t volume_points;
    uint8_t panning_points;
    uint8_t volume_sustain;
    uint8_t volume_loop_start;
    uint8_t volume_loop_end;
    uint8_t panning_sustain;
    uint8_t panning_loop_start;
    uint8_t panning_loop_end;
    uint8_t volume_type;   // EnvelopeFlag bits
    uint8_t panning_type;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;      // twice the stored value
};

// Where a member of Instrument lies in the stored instrument header.
constexpr std::size_t stored_instrument_offset(std::size_t member_offset)
{
    return image_layout::instrument_header::stored_at + member_offset - offsetof(Instrument, keymap);
}

namespace image_layout::instrument_header {
static_assert(stored_instrument_offset(offsetof(Instrument, volume_envelope)) == volume_envelope.points_at);
static_assert(stored_instrument_offset(offsetof(Instrument, panning_envelope)) == panning_envelope.points_at);
static_assert(stored_instrument_offset(offsetof(Instrument, volume_points)) == volume_envelope.count_at);
static_assert(stored_instrument_offset(offsetof(Instrument, volume_type)) == volume_envelope.type_at);
static_assert(stored_instrument_offset(offsetof(Instrument, vibrato_type)) == vibrato_type_at);
static_assert(stored_instrument_offset(offsetof(Instrument, fadeout)) == fadeout_at);
static_assert(stored_instrument_offset(offsetof(Instrument, fadeout) + sizeof(uint16_t)) == stored_at + stored_bytes);
}  // namespace image_layout::instrument_header
static_assert(sizeof(EnvelopePoint) == 4);

struct Song;
using TickHandler = void (*)(Song*);

inline constexpr int pattern_table_size = 256;

struct Song {
    Pattern* patterns;        // pattern_table_size entries
    Instrument* instruments;  // instrument_count records, null when there are none
    int32_t samples_to_tick;
    int32_t samples_per_tick;
    // song_length .. order_table mirror the image header after its size field.
    uint8_t song_length;
    uint8_t restart_position;
    uint8_t channel_count;
    uint8_t pattern_count;
    uint8_t instrument_count;
    uint8_t initial_speed;
    uint8_t initial_bpm;
    uint8_t order_table[256];
    int32_t global_volume;
    uint8_t global_slide_memory;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order_position;
    int32_t pattern_delay_ticks;
    int32_t next_row;
    int32_t next_order;
    int32_t elapsed_ms;
    TickHandler tick_handler;
};

namespace image_layout::song_header {
static_assert(offsetof(Song, initial_bpm) - offsetof(Song, song_length) == initial_tempo_at - song_length_at);
static_assert(offsetof(Song, order_table) - offsetof(Song, song_length) == order_table_at - song_length_at);
static_assert(sizeof(Song::order_table) == order_table_bytes);
}  // namespace image_layout::song_header

extern Sample silent_sample;
extern Instrument empty_instrument;

// Builds a song from a trusted image; every sample is decoded on the way.
// Null when memory runs out, with whatever was allocated released again.
Song* song_load(const uint8_t* image);
// Fills a zero-filled song from a trusted image; false when memory runs out,
// leaving what it allocated on the song for song_free.
bool song_parse(Song* song, const uint8_t* image);
// Releases the song and everything it owns; null is ignored. Playback of it
// must have been stopped first (playback_stop), since the render thread reads
// the song.
void song_free(Song* song);

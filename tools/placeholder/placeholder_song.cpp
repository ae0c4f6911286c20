/*
 * Builds a small two-channel song image in memory and returns its bytes. The one instrument has a
 * synthesized tone, encoded with alaw_encode, shaped by a four-point volume envelope. There are
 * two 32-row patterns that share one bass line. build_placeholder_song puts the patterns, the
 * order list and the instrument into an ImageSong and hands it to write_song_image, which returns
 * the bytes.
 */
#include "tools/placeholder/placeholder_song.h"

#include <cmath>

#include "tools/codecs/g711_encode.h"
#include "tools/image/image_writer.h"

namespace {

constexpr int rows = 32;
constexpr int channels = 2;

// A bright tone of 32-sample cycles, close to middle C when played at the
// middle C rate of 8363 Hz; it loops over its last cycles to sustain.
ImageSample tone_sample()
{
    constexpr int cycle = 32;
    constexpr int length = cycle * 64;
    ImageSample sample;
    for (int i = 0; i < length; ++i) {
        const double phase = 2.0 * M_PI * (i % cycle) / cycle;
        // The peaks stay below 9000 × (1 + 0.35 + 0.2) = 13950, well inside int16_t, so the cast
        // never overflows.
        const double value = 9000.0 * (std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase));
        sample.codec_bytes.push_back(alaw_encode(static_cast<int16_t>(std::lround(value))));
    }
    // Each decoded sample takes two bytes, so 2048 samples give 4096. The loop covers samples 1536
    // to 2048, which are the last 16 cycles.
    sample.decoded_bytes = length * 2;
    sample.loop_start = length - cycle * 16;
    sample.loop_end = length;
    sample.type = 1;
    return sample;
}

ImageInstrument lead_instrument()
{
    ImageInstrument instrument;
    instrument.samples.push_back(tone_sample());
    ImageEnvelope& envelope = instrument.volume_envelope;
    envelope.points[0] = {0, 64};
    envelope.points[1] = {8, 40};
    envelope.points[2] = {40, 24};
    envelope.points[3] = {80, 0};
    // count must match the four points filled above.
    envelope.count = 4;
    envelope.sustain = 2;
    envelope.type = 3;
    instrument.fadeout = 600;
    return instrument;
}

ImagePattern pattern_from(const int (&melody)[rows], const int (&bass)[rows])
{
    ImagePattern pattern;
    pattern.rows = rows;
    // Cells are stored row by row, at row × channels + channel. Only nonzero notes are written, so
    // a 0 in the tables leaves the cell at its default, empty.
    pattern.cells.resize(rows * channels);
    for (int row = 0; row < rows; ++row) {
        if (melody[row])
            pattern.cells[row * channels + 0] = {uint8_t(melody[row]), 1, 0, 0, 0};
        if (bass[row])
            pattern.cells[row * channels + 1] = {uint8_t(bass[row]), 1, 0x30, 0, 0};
    }
    return pattern;
}

}  // namespace

std::vector<uint8_t> build_placeholder_song()
{
    // Notes: 49 is middle C; 0 leaves the cell empty.
    static const int melody_a[rows] = {61, 0, 64, 0, 68, 0, 64, 0, 66, 0, 0, 0, 64, 0, 61, 0,
                                       59, 0, 61, 0, 64, 0, 61, 0, 59, 0, 0, 0, 56, 0, 0, 0};
    static const int melody_b[rows] = {61, 0, 64, 0, 68, 0, 71, 0, 73, 0, 0, 0, 71, 0, 68, 0,
                                       66, 0, 64, 0, 66, 0, 64, 0, 61, 0, 0, 0, 0, 0, 0, 0};
    static const int bass_a[rows] = {37, 0, 0, 0, 37, 0, 0, 0, 33, 0, 0, 0, 33, 0, 0, 0,
                                     30, 0, 0, 0, 30, 0, 0, 0, 32, 0, 0, 0, 32, 0, 0, 0};
    ImageSong song;
    song.channel_count = channels;
    song.initial_speed = 6;
    song.initial_bpm = 125;
    song.patterns = {pattern_from(melody_a, bass_a), pattern_from(melody_b, bass_a)};
    // Plays pattern A then pattern B, twice over.
    song.orders = {0, 1, 0, 1};
    song.instruments = {lead_instrument()};
    return write_song_image(song);
}

// The player beside libxmp, a module player of its own, on modules built in
// code: where the two agree on the length of a tick the loudness of their
// renders rises and falls together; where the player's tick is a frame
// longer it falls behind by as much as tempo_drift.h says.
#include <gtest/gtest.h>

#ifdef HAVE_LIBXMP
#include <cmath>

#include "tests/support/converted_render.h"
#include "tests/support/libxmp_render.h"
#include "tests/support/loudness.h"
#include "tests/support/xm_builder.h"
#include "tools/convert/tempo_drift.h"
#include "tools/render/song_render.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr uint8_t key_off = 97;

XmFileSample sample_of(int length, double (*wave)(int))
{
    XmFileSample sample;
    for (int i = 0; i < length; ++i)
        sample.data.push_back(static_cast<int16_t>(std::lround(wave(i) * 8000)));
    return sample;
}

// Four channels of a plucked tone that dies away, a looped saw shaped by a
// volume envelope and a looped square set louder and softer from the volume
// column and stopped by key-offs: two patterns played twice, about 31 s at
// 125 BPM.
XmFile four_channel_song()
{
    XmFile file;
    file.channels = 4;
    file.bpm = 125;
    XmFileSample pluck = sample_of(6000, [](int i) {
        return std::exp(-i / 1500.0) * (std::sin(2 * pi * i / 40) + 0.4 * std::sin(2 * pi * i / 13.3));
    });
    pluck.panning = 96;
    XmFileSample saw = sample_of(32, [](int i) { return i / 16.0 - 1; });
    saw.loop_length = 32;
    saw.loop_bits = stored_loop_forward;
    saw.relative_note = 24;  // a 32-sample cycle in the right octave
    saw.panning = 176;
    XmFileSample square = sample_of(64, [](int i) { return i < 32 ? 0.6 : -0.6; });
    square.loop_length = 64;
    square.loop_bits = stored_loop_forward;
    square.relative_note = 12;

    XmFileInstrument shaped = xm_instrument_with(saw);
    const EnvelopePoint points[] = {{0, 64}, {4, 36}, {12, 52}, {30, 16}, {60, 0}};
    shaped.volume_envelope.count = 5;
    std::copy(std::begin(points), std::end(points), shaped.volume_envelope.points.begin());
    shaped.volume_envelope.type = envelope_on;
    file.instruments = {xm_instrument_with(pluck), shaped, xm_instrument_with(square)};

    for (int p = 0; p < 2; ++p) {
        XmFilePattern pattern = xm_pattern(64, file.channels);
        for (int row = 0; row < 64; ++row) {
            const auto note = [&](int base, int step) { return uint8_t(base + (row / step * 5 + p * 3) % 12); };
            if (row % 4 == 0)
                xm_cell(pattern, 4, row, 0) = {note(37, 4), 1, 0, 0, 0};
            if (row % 3 == 0)
                xm_cell(pattern, 4, row, 1) = {note(49, 3), 2, uint8_t(0x10 + 40 + row % 25), 0, 0};
            if (row % 8 == 0)
                xm_cell(pattern, 4, row, 2) = {note(44, 8), 3, 0, 0, 0};
            else if (row % 8 == 2 || row % 8 == 4)
                xm_cell(pattern, 4, row, 2).volume = uint8_t(0x10 + (row % 8 == 2 ? 20 : 56));
            else if (row % 8 == 6)
                xm_cell(pattern, 4, row, 2).note = key_off;
            if (row % 2 == 1)
                xm_cell(pattern, 4, row, 3) = {note(61, 2), 1, uint8_t(0x10 + 16 + row % 48), 0, 0};
        }
        file.patterns.push_back(std::move(pattern));
    }
    file.orders = {0, 1, 0, 1};
    return file;
}

// One channel of short square bursts on every fourth row, silent between.
XmFile bursts_song(uint16_t bpm)
{
    XmFile file;
    file.channels = 1;
    file.bpm = bpm;
    file.instruments = {xm_instrument_with(sample_of(1500, [](int i) { return i % 32 < 16 ? 1.0 : -1.0; }))};
    XmFilePattern pattern = xm_pattern(64, 1);
    for (int row = 0; row < 64; row += 4)
        xm_cell(pattern, 1, row, 0) = {49, 1, 0, 0, 0};
    file.patterns = {pattern};
    file.orders = {0, 0, 0, 0, 0};
    return file;
}

// The first frame of each sound that follows at least a tenth of a second
// of silence.
std::vector<int64_t> onsets(const std::vector<int16_t>& stereo)
{
    constexpr int threshold = 500;
    constexpr int64_t silence = 4410;
    std::vector<int64_t> found;
    int64_t quiet = silence;
    for (std::size_t frame = 0; frame < stereo.size() / 2; ++frame) {
        if (std::abs(stereo[2 * frame] + stereo[2 * frame + 1]) < threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= silence)
            found.push_back(int64_t(frame));
        quiet = 0;
    }
    return found;
}

}  // namespace

// At 125 BPM a tick is 882 frames in both players, so the loudness of every
// 10 ms follows libxmp's through notes, envelopes, volume changes and
// key-offs. Only the level differs (the player starts at global volume 92,
// libxmp at 64), which the correlation leaves out.
TEST(PeerRender, LoudnessFollowsLibxmpWhereTheTicksAgree)
{
    constexpr uint64_t frames = 30 * render_rate;
    constexpr std::size_t window = render_rate / 100;
    const std::vector<uint8_t> module = build_xm(four_channel_song());
    ASSERT_EQ(player_tick_frames(125), tracker_tick_frames(125));

    const LoudnessProfile ours(render_converted(module, frames));
    const LibxmpRender theirs = render_with_libxmp(module, frames);
    ASSERT_EQ(theirs.tick_frames.front(), uint32_t(tracker_tick_frames(125)));
    const LoudnessProfile peer(theirs.frames);
    const std::size_t windows = frames / window;
    EXPECT_GE(correlation(ours.envelope(0, windows, window), peer.envelope(0, windows, window)), 0.99);
}

// Where the player's tick is a frame longer than libxmp's, every note starts
// later by one frame per tick played: after 30 s of libxmp's playing, as much
// as drift_ms_per_minute foretells for half a minute.
TEST(PeerRender, FallsBehindLibxmpAsTheTickLengthsForetell)
{
    for (const uint16_t bpm : {125, 140, 108}) {
        SCOPED_TRACE(testing::Message() << bpm << " BPM");
        const std::vector<uint8_t> module = build_xm(bursts_song(bpm));
        const uint64_t frames = 32 * render_rate;
        const LibxmpRender theirs = render_with_libxmp(module, frames);
        ASSERT_EQ(theirs.tick_frames.front(), uint32_t(tracker_tick_frames(bpm)));
        const std::vector<int64_t> peer = onsets(theirs.frames);
        const std::vector<int64_t> ours = onsets(render_converted(module, frames));
        ASSERT_GE(peer.size(), 2u);
        ASSERT_GE(ours.size(), peer.size() - 1);
        ASSERT_GE(double(peer[peer.size() - 2] - peer[0]), 30.0 * render_rate);

        // Each onset is found to the frame in either render, and the same
        // sample starts the same way every time, so the lag may only grow as
        // foretold, give or take the frame either side of each crossing.
        const double frames_per_minute_of_peer = drift_ms_per_minute(bpm) * render_rate / 1000.0;
        for (std::size_t i = 1; i + 1 < peer.size(); ++i) {
            const int64_t lag_growth = (ours[i] - peer[i]) - (ours[0] - peer[0]);
            const double foretold = frames_per_minute_of_peer * double(peer[i] - peer[0]) / (60.0 * render_rate);
            EXPECT_NEAR(double(lag_growth), foretold, 2.0) << "onset " << i;
        }
    }
}
#else
TEST(PeerRender, LoudnessFollowsLibxmpWhereTheTicksAgree)
{
    GTEST_SKIP() << "libxmp was not found when the tests were configured";
}

TEST(PeerRender, FallsBehindLibxmpAsTheTickLengthsForetell)
{
    GTEST_SKIP() << "libxmp was not found when the tests were configured";
}
#endif

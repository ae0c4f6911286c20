/*
 * Checks how update_voice turns a channel's period, volume, envelope outputs and panning into the
 * mixer voice's frequency, fixed-point step, mix values and gains. It also checks how a trigger
 * hands a sounding note to a partner voice, how a rewind restarts one, and how auto_vibrato adds
 * the instrument's vibrato to the period delta. Every test starts from reset_engine with output at
 * 44100 Hz and channel 3 bound to voice 3. It then sets channel fields by hand and runs update
 * with exactly the flags under test, so no effect processing comes between setup and result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mixer/mixer.h"
#include "output/audio.h"
#include "replay/channel.h"
#include "replay/replayer.h"
#include "replay/voice_update.h"
#include "song/song.h"
#include "tests/support/engine_reset.h"

namespace {

class VoiceUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        reset_engine();
        // The step values below are the frequency over this rate, as an integer step plus a 32-bit
        // fraction: 8363 / 44100 ≈ 0.18964, times 2^32, gives step 0 and step_frac 814485521.
        audio_configure(44100);
        // The trigger test expects the partner voice at index 35, 32 slots above this one.
        channel.voice = &mixer.voice_table[3];
        song.global_volume = 64;
        // This is the loop length the trigger test checks start offsets against: an offset of 1000
        // lies at the loop end and starts the note from 0.
        sample.loop_length = 1000;
    }

    // Runs update_voice with exactly these flags.
    void update(uint8_t flags, const Sample* with = nullptr)
    {
        // Assigning rather than OR-ing drops flags left by an earlier case; update_voice may
        // change this field, as PeriodsSummingToZeroKeepThePitch checks.
        channel.update_flags = flags;
        update_voice(&channel, with ? with : &sample, &song);
    }

    // A reference into the engine's global table, so update_voice works on this very channel
    // rather than a copy.
    Channel& channel = replayer.channel_table[3];
    Song song{};
    Sample sample{};
};

TEST(Pow2, Values)
{
    EXPECT_EQ(pow2(0.0f), 1.0f);
    EXPECT_EQ(pow2(1.0f), 2.0f);
    EXPECT_EQ(pow2(-4.0f), 0.0625f);
    // The input is the float nearest 64/768, and its result is the ratio between periods 4608 and
    // 4544 in the next test, compared bit for bit.
    EXPECT_EQ(pow2(0.0833333358168602f), 1.0594631433486938f);
}

// Frequency follows 8363 × 2^((4608 − period) / 768): 3840 lies 768 below 4608 and doubles to
// 16726, while 7680 lies four octaves above and gives 8363 / 16 ≈ 523.
TEST_F(VoiceUpdateTest, PitchToFrequencyAndStep)
{
    struct Case {
        int32_t period;
        int32_t frequency;
        int32_t step;
        uint32_t step_frac;
    };
    // For 20 octaves up, 8363 × 2^20 = 8769241088 keeps 179306496 after dropping 2 × 2^32, and the
    // step comes from that kept value: 179306496 / 44100 ≈ 4065.9 gives step 4065, with the rest
    // in step_frac.
    const Case cases[] = {
        {4608, 8363, 0, 814485521},
        {4544, 8860, 0, 862889121},
        {3840, 16726, 0, 1628971042},
        {7680, 523, 0, 50935779},
        // Below 100 Hz the step is that of 100 Hz; the frequency stays.
        {4608 + 7 * 768, 65, 0, 9739154},
        // 8363 x 2^20 does not fit 32 bits: its low bits remain.
        {4608 - 20 * 768, 179306496, 4065, 3895272380},
        // Beyond the 64-bit range the frequency is 0, stepping at 100 Hz.
        {-2000000000, 0, 0, 9739154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        channel.period = c.period;
        update(update_pitch);
        const Voice& voice = *channel.voice;
        EXPECT_EQ(voice.frequency, c.frequency);
        EXPECT_EQ(voice.step, c.step);
        EXPECT_EQ(voice.step_frac, c.step_frac);
    }
    // The vibrato delta raises the pitch: 4608 with +64 sounds as 4544.
    channel.period = 4608;
    channel.period_delta = 64;
    update(update_pitch);
    EXPECT_EQ(channel.voice->frequency, 8860);
}

// Frequencies are remembered per period difference within ten octaves of the
// middle: on first and later use, inside and just outside that range, each
// is 2^(difference / 768) x 8363 rounded.
TEST_F(VoiceUpdateTest, RememberedFrequenciesAreTheWorkedOutOnes)
{
    // The list straddles ±8192 and 0, and the stride of 97 samples the span between them; each
    // value is probed twice below.
    std::vector<int32_t> exponents = {-9000, -8193, -8192, -8191, -1, 0, 1, 8191, 8192, 8193, 9000};
    for (int32_t exponent = -8191; exponent < 8192; exponent += 97)
        exponents.push_back(exponent);
    for (int32_t exponent : exponents) {
        SCOPED_TRACE(exponent);
        // The expected value repeats the float reciprocal, widening and narrowing, then rounds to
        // nearest with llrint, so matching bits need the same float steps in the code under test.
        const float octaves = static_cast<float>(exponent * static_cast<double>(1.0f / 768.0f));
        const auto expected = static_cast<int32_t>(std::llrint(static_cast<double>(pow2(octaves)) * 8363.0));
        // Subtracting gives a period whose difference from 4608 is exactly the exponent.
        channel.period = 4608 - exponent;
        // The second pass must return the same frequency as the first, whether the value was
        // remembered or worked out again.
        for (int use = 0; use < 2; ++use) {
            update(update_pitch);
            EXPECT_EQ(channel.voice->frequency, expected);
        }
    }
}

// A period and delta that add to 0 leave the voice at the 4608 pitch set first, and update_voice
// drops update_pitch from the flags while keeping update_volume.
TEST_F(VoiceUpdateTest, PeriodsSummingToZeroKeepThePitch)
{
    channel.period = 4608;
    update(update_pitch);
    for (auto [period, delta] : {std::pair{0, 0}, std::pair{100, -100}}) {
        channel.period = period;
        channel.period_delta = delta;
        update(update_pitch | update_volume);
        EXPECT_EQ(channel.update_flags, update_volume);
        EXPECT_EQ(channel.voice->frequency, 8363);
        EXPECT_EQ(channel.voice->step_frac, 814485521u);
    }
}

// Gains split mix_volume by mix_panning over 255, truncated: at panning 128 and mix 128, 128 × 128
// / 255 = 64.25 gives left 64 and 128 × 127 / 255 ≈ 63.7 gives right 63; at panning 10 the same
// gives 5 and 122.
TEST_F(VoiceUpdateTest, VolumeAndPanning)
{
    struct Case {
        int32_t volume, venv_out, fadeout, global, panning, penv_out;
        int32_t mix_volume, mix_panning, gain_left, gain_right;
    };
    // Volume 64, envelope 64, fade-out 65536 and global 64 give mix_volume 128 here; halving both
    // volume and fade-out gives a quarter of that, 32.
    const Case cases[] = {
        {64, 64, 65536, 64, 128, 32, 128, 128, 64, 63},
        {64, 64, 65536, 92, 128, 32, 183, 128, 91, 91},
        {32, 64, 32768, 64, 255, 32, 32, 255, 32, 0},
        {64, 64, 65536, 64, 128, 64, 128, 255, 128, 0},   // 128 + 4 x 32, limited
        {64, 64, 65536, 64, 10, 0, 128, 10, 5, 122},      // the swing truncates to 0
        {64, 64, 65536, 64, -3, 32, 128, 0, 0, 128},      // a slid panning below 0
        {0, 64, 65536, 64, 128, 32, 0, 128, 0, 0},        // never given an instrument
    };
    for (const Case& c : cases) {
        channel.volume = c.volume;
        channel.venv_out = c.venv_out;
        channel.fadeout_volume = c.fadeout;
        song.global_volume = c.global;
        channel.panning = c.panning;
        channel.penv_out = c.penv_out;
        update(update_volume | update_panning);
        const Voice& voice = *channel.voice;
        EXPECT_EQ(voice.mix_volume, c.mix_volume);
        EXPECT_EQ(voice.volume, c.mix_volume);
        EXPECT_EQ(voice.mix_panning, c.mix_panning);
        EXPECT_EQ(voice.panning, c.mix_panning);
        EXPECT_EQ(voice.gain_left, c.gain_left);
        EXPECT_EQ(voice.gain_right, c.gain_right);
        // The channel's own panning is never rewritten, so a slid −3 stays −3 while the voice gets
        // 0.
        EXPECT_EQ(channel.panning, c.panning);
    }
    // Volume alone uses the panning the voice already has.
    channel.volume = 32;
    // The last case left panning at 128, so mix 64 gives 64 × 128 / 255 → 32 and 64 × 127 / 255 →
    // 31.
    update(update_volume);
    EXPECT_EQ(channel.voice->mix_volume, 64);
    EXPECT_EQ(channel.voice->gain_left, 32);
    EXPECT_EQ(channel.voice->gain_right, 31);
}

TEST_F(VoiceUpdateTest, TriggersHandOverToThePartnerVoice)
{
    Voice& first = mixer.voice_table[3];
    Voice& partner = mixer.voice_table[35];

    // An idle voice takes the note itself.
    first.start_offset = 200;
    // A voice with no sample plays the note itself: position takes start_offset, and start_offset
    // is cleared.
    update(update_trigger);
    EXPECT_EQ(channel.voice, &first);
    EXPECT_EQ(first.sample, &sample);
    EXPECT_EQ(first.position, 200);
    EXPECT_EQ(first.direction, 1);
    EXPECT_EQ(first.start_offset, 0);
    EXPECT_EQ(partner.sample, nullptr);

    first.position = 700;
    first.mix_volume = first.volume = 100;
    first.gain_left = 50;
    first.gain_right = 49;
    first.current_gain_left = 50 * 256;
    first.ramp_remaining = 9;
    first.start_offset = 1000;  // the old sample's loop end, but the new sample's is further
    Sample next{};
    next.loop_length = 2000;
    // A trigger on a sounding voice moves the note to the partner. The partner copies volume and
    // target gains but starts at current gain 0 with no ramp, while the old voice keeps its
    // current gain and ramp toward zeroed targets.
    update(update_trigger, &next);
    EXPECT_EQ(channel.voice, &partner);
    EXPECT_EQ(partner.index, 35);
    EXPECT_EQ(partner.sample, &next);
    // 1000 is below next's loop length of 2000, so the offset is kept.
    EXPECT_EQ(partner.position, 1000) << "the offset is checked against the new sample";
    EXPECT_EQ(partner.mix_volume, 100);
    EXPECT_EQ(partner.gain_left, 50);
    EXPECT_EQ(partner.current_gain_left, 0);
    EXPECT_EQ(partner.ramp_remaining, 0);
    // The old voice fades out from where it is.
    EXPECT_EQ(first.sample, &sample);
    EXPECT_EQ(first.position, 700);
    EXPECT_EQ(first.volume, 0);
    EXPECT_EQ(first.mix_volume, 0);
    EXPECT_EQ(first.gain_left, 0);
    EXPECT_EQ(first.gain_right, 0);
    EXPECT_EQ(first.current_gain_left, 50 * 256);
    EXPECT_EQ(first.ramp_remaining, 9);

    // The next note moves back, overwriting the faded voice; an offset at the
    // sample's loop end starts it from 0.
    partner.start_offset = 1000;
    // The partner is now the sounding voice, so the note moves back to voice 3.
    update(update_trigger);
    EXPECT_EQ(channel.voice, &first);
    EXPECT_EQ(first.index, 3);
    EXPECT_EQ(first.sample, &sample);
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.mix_volume, 100);
    EXPECT_EQ(partner.mix_volume, 0);
}

// A rewind restarts the same voice from position 0 and keeps its sample, current gain and ramp; no
// hand-over takes place.
TEST_F(VoiceUpdateTest, RewindKeepsSampleAndGains)
{
    Voice& voice = mixer.voice_table[3];
    voice.sample = &sample;
    voice.position = 500;
    voice.position_frac = 77;
    voice.start_offset = 300;
    voice.current_gain_left = 1234;
    voice.ramp_remaining = 5;
    update(update_rewind);
    EXPECT_EQ(channel.voice, &voice);
    EXPECT_EQ(voice.sample, &sample);
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.position_frac, 0u);
    EXPECT_EQ(voice.start_offset, 0);
    EXPECT_EQ(voice.current_gain_left, 1234);
    EXPECT_EQ(voice.ramp_remaining, 5);
}

// With depth 64 and no sweep the period delta is the waveform value itself.
TEST_F(VoiceUpdateTest, AutoVibratoWaveforms)
{
    struct Case {
        uint8_t type;
        std::vector<std::pair<int32_t, int32_t>> position_and_value;
    };
    // Positions run over a 256-step cycle. Type 0 holds 64 from 59 to 69 and reaches −64 at 192,
    // type 1 is +64 then −64 by half cycle, types 2 and 3 ramp in opposite senses, and type 4
    // always gives 0.
    const Case cases[] = {
        {0, {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {4, 6}, {5, 8}, {6, 9}, {7, 11}, {8, 12}, {9, 14}, {10, 16},
             {11, 17}, {58, 63}, {59, 64}, {69, 64}, {70, 63}, {128, 0}, {129, -2}, {192, -64}}},
        {1, {{0, 64}, {127, 64}, {128, -64}, {255, -64}}},
        {2, {{0, 0}, {1, -1}, {127, -64}, {128, 64}, {254, 1}, {255, 0}}},
        {3, {{0, 0}, {1, 0}, {127, 63}, {128, 64}, {129, -64}, {255, -1}}},
        {4, {{0, 0}, {64, 0}, {200, 0}}},
    };
    Instrument instrument{};
    instrument.vibrato_depth = 64;
    for (const Case& c : cases) {
        instrument.vibrato_type = c.type;
        for (auto [position, value] : c.position_and_value) {
            // Each probe resets delta and flags so the result is that one call's; update_pitch is
            // set even when the value is 0.
            channel.autovib_pos = position;
            channel.period_delta = 0;
            channel.update_flags = 0;
            auto_vibrato(&channel, &instrument);
            EXPECT_EQ(channel.period_delta, value) << "type " << int(c.type) << " position " << position;
            EXPECT_EQ(channel.update_flags, update_pitch);
        }
    }
}

TEST_F(VoiceUpdateTest, AutoVibratoSweepAndRate)
{
    Instrument instrument{};
    instrument.vibrato_type = 1;  // 64 for the first half of the cycle
    instrument.vibrato_depth = 16;
    instrument.vibrato_sweep = 4;
    instrument.vibrato_rate = 20;
    channel.period_delta = 3;  // what the effects set on this tick stays
    std::vector<int32_t> deltas;
    // Each call reads the waveform at the current position and then advances it by the rate, so
    // six calls at rate 20 leave 120. The first call, before the sweep grows, adds nothing to the
    // 3 the effects set.
    for (int tick = 0; tick < 6; ++tick) {
        auto_vibrato(&channel, &instrument);
        deltas.push_back(channel.period_delta);
        channel.period_delta = 0;
    }
    // 64 x 16 / 64 = 16 at full depth, reached in quarters.
    EXPECT_EQ(deltas, (std::vector<int32_t>{3, 4, 8, 12, 16, 16}));
    // The sweep stops growing at the instrument's value of 4.
    EXPECT_EQ(channel.autovib_sweep, 4);
    EXPECT_EQ(channel.autovib_pos, 120);

    channel.autovib_pos = 250;
    auto_vibrato(&channel, &instrument);
    // 250 + 20 = 270 wraps to 14 in the 256-step cycle; the −16 is the type 1 value read at 250,
    // before the move.
    EXPECT_EQ(channel.autovib_pos, 14);
    EXPECT_EQ(channel.period_delta, -16);
}

}  // namespace

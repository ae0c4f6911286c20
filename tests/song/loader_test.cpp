/*
 * Builds song images, either from descriptions through the support writer or patched byte by byte,
 * and checks what the loader makes of them. The checks cover header and order fields, pattern
 * cells in both packed forms, instruments with and without samples, and sample loop fields with
 * the guard sample and zeroed spare samples after the data. Each source codec is exercised, along
 * with the crossfade and its lowered loop end. LoadedSong is built from a description or from raw
 * image bytes and read through ->. The memory test instead calls song_load and song_free directly,
 * with requests refused through mem_refuse_after.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "song/image_layout.h"
#include "song/memory.h"
#include "tests/support/song_builder.h"
#include "tests/support/test_data.h"
#include "tools/codecs/g711_encode.h"

namespace {

// A header and one pattern whose packed cell bytes are given as they stand.
std::vector<uint8_t> image_with_cells(uint8_t channels, uint8_t rows, const std::vector<uint8_t>& packed)
{
    ImageSong description = make_song(channels);
    description.orders = {0};
    std::vector<uint8_t> image = write_song_image(description);
    image[7] = 1;  // one pattern
    // The pattern header stores rows minus one and the packed byte count little-endian in its last
    // two bytes, so 3 rows and 21 packed bytes give 2, 21, 0.
    const uint8_t header[7] = {7, 0, 0, 0, uint8_t(rows - 1), uint8_t(packed.size()), uint8_t(packed.size() >> 8)};
    image.insert(image.end(), header, header + 7);
    image.insert(image.end(), packed.begin(), packed.end());
    return image;
}

// A-law bytes that decode to distinct values, so guard samples can be told apart.
std::vector<uint8_t> ramp_bytes(int count)
{
    std::vector<uint8_t> bytes;
    // Values step by 97 from -8000, so i = 0 gives -8000 and i = 1 gives -7903; the guard tests
    // expect index 0 to decode near -8000.
    for (int i = 0; i < count; ++i)
        bytes.push_back(alaw_encode(static_cast<int16_t>(-8000 + i * 97)));
    return bytes;
}

// Dereferences slot 0 without a check, so the instrument must hold a sample there; instrument 0 is
// the default.
const Sample& first_sample(const LoadedSong& song, int instrument = 0)
{
    return *song->instruments[instrument].samples[0];
}

}  // namespace

TEST(Loader, HeaderFieldsAndTickHandler)
{
    ImageSong description = make_song(4);
    // Order 7 names a pattern beyond the two stored ones, yet the table keeps it as stored; the
    // entry after song_length reads 0.
    description.orders = {0, 1, 0, 7};
    description.restart_position = 2;
    description.initial_speed = 5;
    description.initial_bpm = 129;
    description.patterns.resize(2);
    LoadedSong song(description);
    EXPECT_EQ(song->song_length, 4);
    EXPECT_EQ(song->restart_position, 2);
    EXPECT_EQ(song->channel_count, 4);
    EXPECT_EQ(song->pattern_count, 2);
    EXPECT_EQ(song->instrument_count, 0);
    EXPECT_EQ(song->initial_speed, 5);
    EXPECT_EQ(song->initial_bpm, 129);
    EXPECT_EQ(song->order_table[3], 7);
    EXPECT_EQ(song->order_table[4], 0);
    EXPECT_EQ(song->tick_handler, nullptr);  // given by playback start
    // No instruments were described, so the table stays null instead of pointing at an empty
    // block.
    EXPECT_EQ(song->instruments, nullptr);
    EXPECT_EQ(song->global_volume, 0);  // playback fields wait for playback start
}

TEST(Loader, PatternsBeyondTheStoredOnesAreEmpty)
{
    ImageSong description = make_song(2);
    // Order 5 points past the single stored pattern and must not give that pattern cells.
    description.orders = {0, 5};
    description.patterns.resize(1);
    description.patterns[0].rows = 3;
    LoadedSong song(description);
    // Stored without cell bytes, yet it has its cells.
    EXPECT_EQ(song->patterns[0].rows, 3);
    ASSERT_NE(song->patterns[0].cells, nullptr);
    // Two channels by three rows make six cells, all with note 0.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(song->patterns[0].cells[i].note, 0);
    // Every table entry after the stored pattern, pattern 5 among them, has no rows and null
    // cells.
    for (int p = 1; p < pattern_table_size; ++p) {
        EXPECT_EQ(song->patterns[p].rows, 0);
        EXPECT_EQ(song->patterns[p].cells, nullptr);
    }
}

TEST(Loader, PackedCellForms)
{
    // Six cells fill 2 channels by 3 rows. A first byte with bit 7 set is a mask of the fields
    // that follow; 0x9B shows that bits 0, 1, 3 and 4 bring note, instrument, effect and param.
    // Any other first byte is the note itself, followed by four bytes.
    const std::vector<uint8_t> packed = {
        0x80,                          // empty mask cell, one byte
        0xE1, 49,                      // mask bits 5 and 6 bring no byte: note only
        0x00, 3, 0x40, 0x0F, 0x06,     // plain form without a note
        0x9B, 61, 129, 0x0C, 0x20,     // mask without volume; instrument 129 reads as 0
        0x83, 50, 128,                 // instrument 128 stays
        97, 1, 2, 3, 4,                // plain form with key off
    };
    LoadedSong song(image_with_cells(2, 3, packed));
    const PatternCell* c = song->patterns[0].cells;
    // Compares all five fields as one array, so a failure prints the whole cell.
    auto expect_cell = [](const PatternCell& cell, std::array<int, 5> want) {
        EXPECT_EQ((std::array<int, 5>{cell.note, cell.instrument, cell.volume, cell.effect, cell.param}), want);
    };
    expect_cell(c[0], {0, 0, 0, 0, 0});
    expect_cell(c[1], {49, 0, 0, 0, 0});
    expect_cell(c[2], {0, 3, 0x40, 0x0F, 0x06});
    expect_cell(c[3], {61, 0, 0, 0x0C, 0x20});
    expect_cell(c[4], {50, 128, 0, 0, 0});
    expect_cell(c[5], {97, 1, 2, 3, 4});
}

TEST(Loader, EmptyInstrumentTakesItsHeaderSizeAndPointsAtTheSilentSample)
{
    ImageSong description = make_song(1);
    description.instruments = {ImageInstrument{}, instrument_with(sample_of_bytes(ramp_bytes(20)))};
    std::vector<uint8_t> image = write_song_image(description);
    // Shrink the empty instrument's header to 40 bytes, leaving junk after offset 5.
    const std::size_t first = image_layout::song_header::bytes;
    // Cuts bytes 40 to 219 of the first instrument's header. The second instrument then loads only
    // if the loader steps over the first by the size byte written next.
    image.erase(image.begin() + first + 40, image.begin() + first + 220);
    image[first] = 40;
    for (int i = 6; i < 40; ++i)
        image[first + i] = 0xEE;
    LoadedSong song(image);

    // None of the 0xEE bytes show up: with sample count 0, the envelope type and fadeout stay 0
    // and every slot points at silent_sample.
    const Instrument& empty = song->instruments[0];
    EXPECT_EQ(empty.sample_count, 0);
    for (Sample* slot : empty.samples)
        EXPECT_EQ(slot, &silent_sample);
    EXPECT_EQ(empty.volume_type, 0);
    EXPECT_EQ(empty.fadeout, 0);
    EXPECT_EQ(song->instruments[1].sample_count, 1);
    EXPECT_EQ(first_sample(song, 1).length, 20u);
}

TEST(Loader, InstrumentFieldsEnvelopeSwitchAndFadeout)
{
    ImageInstrument instrument = instrument_with(sample_of_bytes(ramp_bytes(4)));
    instrument.keymap[95] = 16;
    // A volume envelope of one point loads with type 0 though stored as 1, while the two-point
    // panning envelope keeps its type 5.
    instrument.volume_envelope.count = 1;
    instrument.volume_envelope.type = 1;
    instrument.panning_envelope.count = 2;
    instrument.panning_envelope.type = 5;
    instrument.panning_envelope.points[1] = {10, 64};
    instrument.vibrato_depth = 9;
    // Fadeout loads doubled, so 500 becomes 1000.
    instrument.fadeout = 500;
    ImageSong description = make_song(1);
    description.instruments = {instrument};
    LoadedSong song(description);

    const Instrument& loaded = song->instruments[0];
    EXPECT_EQ(loaded.volume_type, 0);
    EXPECT_EQ(loaded.panning_type, 5);
    EXPECT_EQ(loaded.panning_envelope[1].x, 10);
    EXPECT_EQ(loaded.panning_envelope[1].y, 64);
    EXPECT_EQ(loaded.keymap[95], 16);
    EXPECT_EQ(loaded.vibrato_depth, 9);
    EXPECT_EQ(loaded.fadeout, 1000);
    // Unused slots of an instrument that has samples stay null, unlike those of the empty
    // instrument, which all point at silent_sample.
    for (int slot = 1; slot < max_samples_per_instrument; ++slot)
        EXPECT_EQ(loaded.samples[slot], nullptr);
}

// One row of the loop table: the stored type, loop bounds and sample count, and the start, length,
// mode and guard the loader must give.
struct LoopCase {
    const char* name;
    uint8_t type;
    uint32_t loop_start, loop_end, samples;
    uint32_t want_start, want_length;
    uint8_t want_mode;
    int guard_source;  // index whose value the guard copies, -1 for a zero guard, -2 for no guard
};

class LoaderLoops : public testing::TestWithParam<LoopCase> {};

TEST_P(LoaderLoops, LoopFieldsModeAndGuard)
{
    const LoopCase c = GetParam();
    ImageSample sample = sample_of_bytes(ramp_bytes(static_cast<int>(c.samples)));
    sample.type = c.type;
    sample.loop_start = c.loop_start;
    sample.loop_end = c.loop_end;
    // Volume, finetune, panning and relative note, negative ones included, must come through
    // unchanged.
    sample.volume = 40;
    sample.finetune = -16;
    sample.panning = 200;
    sample.relative_note = -12;
    ImageSong description = make_song(1);
    description.instruments = {instrument_with(sample)};
    LoadedSong song(description);

    const Sample& s = first_sample(song);
    EXPECT_EQ(s.length, c.samples);
    EXPECT_EQ(s.loop_start, c.want_start);
    EXPECT_EQ(s.loop_length, c.want_length);
    EXPECT_EQ(s.loop_mode, c.want_mode);
    EXPECT_EQ(s.volume, 40);
    EXPECT_EQ(s.finetune, -16);
    EXPECT_EQ(s.panning, 200);
    EXPECT_EQ(s.relative_note, -12);
    ASSERT_NE(s.data, nullptr);
    // The guard sits at loop_start + loop_length and overwrites whatever was decoded there, so for
    // ForwardFromZero data[10] becomes data[0].
    const int16_t guard = s.data[c.want_start + c.want_length];
    if (c.guard_source == -2)
        EXPECT_NEAR(guard, -8000, 128) << "the first sample stays as decoded";
    else
        EXPECT_EQ(guard, c.guard_source < 0 ? 0 : s.data[c.guard_source]);
    // From one past the end through samples + 511, every value must be 0.
    for (uint32_t i = c.samples + 1; i < c.samples + 512; ++i)
        ASSERT_EQ(s.data[i], 0) << "spare sample " << i;
}

// Types 1 and 2 give forward and ping-pong loops with length end minus start, 40 − 8 = 32. Type 3
// counts as forward and type 4 as no loop. Without a loop the start is 0 and the length is the
// whole sample, 650 for NoLoop despite its stored end 2. A forward guard copies the loop's first
// sample and a ping-pong guard its last, index 39. No loop gives a zero guard, and an empty
// ping-pong loop at 0 writes none.
INSTANTIATE_TEST_SUITE_P(Types, LoaderLoops,
                         testing::Values(LoopCase{"Forward", 1, 8, 40, 40, 8, 32, loop_forward, 8},
                                         LoopCase{"PingPong", 2, 8, 40, 40, 8, 32, loop_pingpong, 39},
                                         LoopCase{"EmptyPingPongAtZero", 2, 0, 0, 40, 0, 0, loop_pingpong, -2},
                                         LoopCase{"BothBitsLoopForward", 3, 8, 40, 40, 8, 32, loop_forward, 8},
                                         LoopCase{"ForwardFromZero", 1, 0, 10, 40, 0, 10, loop_forward, 0},
                                         LoopCase{"NoLoop", 0, 0, 2, 650, 0, 650, loop_none, -1},
                                         LoopCase{"OtherTypeBitsIgnored", 4, 3, 5, 40, 0, 40, loop_none, -1}),
                         [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(Loader, SampleWithoutDataKeepsItsStoredFields)
{
    ImageSample without;  // no codec bytes: stored size 0
    without.loop_start = 5;
    without.loop_end = 9;
    without.type = 3;
    ImageInstrument instrument;
    instrument.samples = {without, sample_of_bytes(ramp_bytes(12))};
    ImageSong description = make_song(1);
    description.instruments = {instrument};
    LoadedSong song(description);

    // Without data the loop fields are not converted: loop_length is the stored end 9, not 9 − 5 =
    // 4, and the mode is the raw type 3 rather than forward.
    const Sample& s = *song->instruments[0].samples[0];
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.loop_start, 5u);
    EXPECT_EQ(s.loop_length, 9u);
    EXPECT_EQ(s.loop_mode, 3);
    // The next sample's block followed directly.
    EXPECT_EQ(song->instruments[0].samples[1]->length, 12u);
}

// One instrument per source format, each sample decoded from a reference
// vector; the loader gives it its length, loop fields and guard sample.
TEST(Loader, EverySourceFormatLoadsItsSample)
{
    // Format indices 0 to 5 are the source format rows in order. Guards follow the loop type as in
    // the loop table, with a ping-pong loop copying index loop_end − 1 (99 and 319).
    struct Case {
        const char* vector;
        uint8_t format_index;
        uint8_t type;
        uint32_t loop_start, loop_end;
        uint8_t want_mode;
        uint32_t want_start, want_length;
        int guard_source;  // index whose value the guard copies, -1 for a zero guard
    } cases[] = {
        {"alaw-clip", 0, 1, 10, 90, loop_forward, 10, 80, 10},
        {"mulaw-clip", 1, 2, 20, 100, loop_pingpong, 20, 80, 99},
        {"ms-adpcm-clip", 2, 0, 0, 0, loop_none, 0, 500, -1},
        {"ima-adpcm-clip", 3, 1, 5, 505, loop_forward, 5, 500, 5},
        {"gsm-clip", 4, 2, 100, 320, loop_pingpong, 100, 220, 319},
        {"truespeech-random", 5, 1, 240, 2880, loop_forward, 240, 2640, 240},
    };
    ImageSong description = make_song(1);
    std::vector<std::vector<int16_t>> references;
    for (const Case& c : cases) {
        references.push_back(read_test_samples(std::string("codecs/") + c.vector + ".pcm"));
        ImageSample sample;
        sample.codec_bytes = read_test_data(std::string("codecs/") + c.vector + ".codec");
        // The decoded size is the reference's sample count at two bytes per sample.
        sample.decoded_bytes = static_cast<uint32_t>(references.back().size() * 2);
        sample.format_index = c.format_index;
        sample.type = c.type;
        sample.loop_start = c.loop_start;
        sample.loop_end = c.loop_end;
        description.instruments.push_back(instrument_with(sample));
    }
    LoadedSong song(description);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.vector);
        const Sample& s = first_sample(song, static_cast<int>(i));
        std::vector<int16_t> want = references[i];
#if !HAVE_LIBAVCODEC
        if (c.format_index == 5)
            want.assign(want.size(), 0);  // no decoder: silence of the stored length
#endif
        ASSERT_EQ(s.length, want.size());
        EXPECT_EQ(std::vector<int16_t>(s.data, s.data + s.length), want);
        EXPECT_EQ(s.loop_mode, c.want_mode);
        EXPECT_EQ(s.loop_start, c.want_start);
        EXPECT_EQ(s.loop_length, c.want_length);
        // The guard may fall inside the data or just past it. Spare samples are checked from after
        // the guard or from the end of the data, whichever is later, through length + 511.
        const uint32_t guard = s.loop_start + s.loop_length;
        EXPECT_EQ(s.data[guard], c.guard_source < 0 ? 0 : want[c.guard_source]);
        for (uint32_t spare = std::max(guard + 1, s.length); spare < s.length + 512; ++spare)
            ASSERT_EQ(s.data[spare], 0) << "spare sample " << spare;
    }
}

TEST(Loader, LoopEndBeyondTheDataIsLoweredForTheCrossfadeOnly)
{
    ImageSample sample;
    sample.codec_bytes = ms_adpcm_line(0, 10);
    sample.decoded_bytes = 16;
    sample.format_index = 2;
    sample.type = 1;
    sample.loop_end = 12;
    sample.crossfade_percent = 50;
    ImageSong description = make_song(1);
    description.instruments = {instrument_with(sample)};
    LoadedSong song(description);

    const Sample& s = first_sample(song);
    EXPECT_EQ(s.length, 8u);
    EXPECT_EQ(s.loop_start, 0u);
    // The loop keeps its stored length 12, while the crossfade used the end lowered to 8, so the
    // data match the HalfTheLoop crossfade.
    EXPECT_EQ(s.loop_length, 12u);
    EXPECT_EQ(std::vector<int16_t>(s.data, s.data + 8), (std::vector<int16_t>{0, 10, 20, 30, 40, 42, 35, 18}));
    EXPECT_EQ(s.data[12], 0);  // the guard copies the loop's first sample
}

// Memory refused at any one of the loader's requests, and at every one after
// it, as a system out of memory does: no song, and nothing kept (the
// sanitizer build looks for leaks and for writes through null).
TEST(Loader, MemoryRefusedAtAnyRequestGivesNoSong)
{
    ImageSong description = make_song(2);
    description.orders = {0, 1};
    description.patterns = {pattern_with(4, 2, {{1, 1, {49, 1, 0, 0, 0}}}), ImagePattern{}};
    ImageSample looped = sample_of_bytes(ramp_bytes(40));
    looped.type = 1;
    looped.loop_start = 8;
    looped.loop_end = 40;
    looped.crossfade_percent = 25;  // the crossfade asks for a block of its own
    ImageInstrument two_samples = instrument_with(looped);
    two_samples.samples.push_back(sample_of_bytes(ramp_bytes(12)));
    description.instruments = {two_samples, ImageInstrument{}, instrument_with(sample_of_bytes(ramp_bytes(5)))};
    const std::vector<uint8_t> image = write_song_image(description);

    // mem_refuse_after sets how many requests will still be granted and returns what was left of
    // the previous count. SIZE_MAX minus the leftover is therefore the number of requests one full
    // load makes.
    mem_refuse_after(SIZE_MAX);
    Song* whole = song_load(image.data());
    const std::size_t requests = SIZE_MAX - mem_refuse_after(SIZE_MAX);
    ASSERT_NE(whole, nullptr);
    song_free(whole);
    // Each pass grants granted requests and refuses the rest. A leftover of 0 shows the load used
    // every grant and failed at a refused request, not earlier.
    for (std::size_t granted = 0; granted < requests; ++granted) {
        mem_refuse_after(granted);
        Song* song = song_load(image.data());
        const std::size_t left = mem_refuse_after(SIZE_MAX);
        EXPECT_EQ(song, nullptr) << granted << " of " << requests << " requests granted";
        EXPECT_EQ(left, 0u) << granted;
        // song_free must accept the null that a failed load returns.
        song_free(song);
    }
}

/*
 * Tests the XM converter end to end, from builder bytes to a checked song image. Most tests
 * describe a module with the test builder and pass it to convert(), which reads the bytes with
 * read_xm, converts them with convert_xm, writes and checks the image, and parses it back. The
 * tests then compare fields, cells, warnings, notes and per-sample reports. Other tests parse
 * --sample settings, feed randomly damaged bytes through the same chain, and render modules that
 * the reader accepts with a warning, comparing their loudness with libxmp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "song/image_check.h"
#include "tests/support/converted_render.h"
#include "tests/support/libxmp_render.h"
#include "tests/support/loudness.h"
#include "tests/support/xm_builder.h"
#include "tools/convert/xm_convert.h"
#include "tools/image/image_reader.h"
#include "tools/xm/xm_reader.h"

namespace {

// Keeps the converter's own report next to the written image and what read_song_image parsed back.
// Tests can then check both what the converter says and what the image actually holds.
struct Converted {
    Conversion conversion;
    std::vector<uint8_t> image;
    ImageContents contents;
};

// Runs build, read, convert, write, check and parse-back in that order. The checks are EXPECTs
// rather than ASSERTs, so a read fault is recorded but conversion still runs on whatever the
// module holds. gtest evaluates the streamed fault->message only when the expectation fails, that
// is, only when a fault is present.
Converted convert(const XmFile& file, const ConvertOptions& options = {})
{
    const std::vector<uint8_t> bytes = build_xm(file);
    XmModule module;
    const auto fault = read_xm(bytes.data(), bytes.size(), module);
    EXPECT_FALSE(fault) << fault->message;
    Converted result;
    result.conversion = convert_xm(module, options);
    result.image = write_song_image(result.conversion.song);
    const auto image_fault = check_song_image(result.image.data(), result.image.size());
    EXPECT_FALSE(image_fault) << image_fault->offset << ": " << image_fault->message;
    result.contents = read_song_image(result.image.data());
    return result;
}

// Gives blocks of 8 frames that alternate between -amplitude and +amplitude, each rising 100 per
// frame. With 12000: i=0 gives -12000, i=7 gives -11300, i=8 gives 12000 and i=15 gives 12700, so
// every value fits in int16.
std::vector<int16_t> wave(std::size_t count, int amplitude = 12000)
{
    std::vector<int16_t> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<int16_t>(amplitude * ((i / 8) % 2 ? 1 : -1) + int(i % 8) * 100);
    return data;
}

// Checks each field separately, so a failure names the field and the caller's location text.
void expect_cell(const PatternCell& cell, PatternCell expected, const std::string& where)
{
    EXPECT_EQ(cell.note, expected.note) << where;
    EXPECT_EQ(cell.instrument, expected.instrument) << where;
    EXPECT_EQ(cell.volume, expected.volume) << where;
    EXPECT_EQ(cell.effect, expected.effect) << where;
    EXPECT_EQ(cell.param, expected.param) << where;
}

// A module with one pattern on the given channels, playing instrument 1.
XmFile one_pattern_song(uint16_t channels = 1)
{
    XmFile file;
    file.channels = channels;
    file.patterns = {xm_pattern(4, channels)};
    // Note 49 with instrument 1 at row 0, channel 0, so instrument 1 counts as played and is kept.
    xm_cell(file.patterns[0], channels, 0, 0) = {49, 1, 0, 0, 0};
    // The one instrument has a single 64-frame sample from wave().
    file.instruments = {xm_instrument_with({.data = wave(64)})};
    return file;
}

}  // namespace

// Checks one module field by field, including the trimming of unplayed patterns, empty trailing
// channels and unplayed trailing instruments.
TEST(XmConvert, MapsTheModuleFieldByField)
{
    XmFile file;
    file.channels = 3;  // the third channel stays empty
    file.orders = {0, 1, 0};
    file.restart_position = 1;
    file.speed = 4;
    file.bpm = 150;
    file.patterns = {xm_pattern(2, 3), xm_pattern(3, 3), xm_pattern(5, 3)};
    // Cells are addressed as (pattern, channel count, row, channel). In the image, with 2 channels
    // kept, row r channel c is cells[r * 2 + c], so row 1 channel 1 becomes cells[3].
    xm_cell(file.patterns[0], 3, 0, 0) = {49, 1, 0x30, 0x0A, 0x0F};
    xm_cell(file.patterns[0], 3, 1, 1) = {97, 0, 0, 0x0F, 0x03};
    xm_cell(file.patterns[1], 3, 2, 0) = {61, 1, 0, 0x03, 0x10};
    xm_cell(file.patterns[2], 3, 0, 2) = {1, 2, 0, 0, 0};  // pattern 2 is never played

    XmFileInstrument instrument;
    instrument.keymap.assign(96, 0);
    instrument.keymap[40] = 1;
    // Keys that name a sample the instrument lacks should come out as 16 in the image.
    instrument.keymap[41] = 5;  // names no sample
    instrument.volume_envelope = {.points = {{{0, 64}, {8, 20}, {16, 0}}}, .count = 3, .sustain = 1,
                                  .loop_start = 0, .loop_end = 1, .type = 7};
    instrument.panning_envelope = {.points = {{{0, 0}, {4, 64}}}, .count = 2, .type = 1};
    instrument.vibrato_type = 1;
    instrument.vibrato_sweep = 2;
    instrument.vibrato_depth = 3;
    instrument.vibrato_rate = 4;
    instrument.fadeout = 0x300;
    XmFileSample looped{.name = "loop", .data = wave(300), .sixteen_bit = false, .loop_start = 100,
                        .loop_length = 50, .loop_bits = 1};
    looped.volume = 48;
    looped.finetune = -20;
    // Sample panning is mirrored in the image, so 200 should become 255 - 200 = 55.
    looped.panning = 200;
    looped.relative_note = 12;
    XmFileSample pingpong{.data = wave(80), .loop_start = 16, .loop_length = 64, .loop_bits = 2};
    instrument.samples = {looped, pingpong};
    XmFileInstrument unplayed = xm_instrument_with({.data = wave(100)});
    file.instruments = {instrument, unplayed};

    // The second instrument is never played and sits last, so only instrument 1 should remain.
    const Converted result = convert(file);
    const ImageSong& song = result.contents.song;
    EXPECT_EQ(song.channel_count, 2);
    EXPECT_EQ(song.orders, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(song.restart_position, 1);
    EXPECT_EQ(song.initial_speed, 4);
    EXPECT_EQ(song.initial_bpm, 150);

    ASSERT_EQ(song.patterns.size(), 2u);
    EXPECT_EQ(song.patterns[0].rows, 2);
    EXPECT_EQ(song.patterns[1].rows, 3);
    expect_cell(song.patterns[0].cells[0], {49, 1, 0x30, 0x0A, 0x0F}, "pattern 0 row 0");
    expect_cell(song.patterns[0].cells[3], {97, 0, 0, 0x0F, 0x03}, "pattern 0 row 1 channel 1");
    // Pattern 1 row 2 channel 0 is 2 * 2 + 0 = cell 4 in the image.
    expect_cell(song.patterns[1].cells[4], {61, 1, 0, 0x03, 0x10}, "pattern 1 row 2");

    ASSERT_EQ(song.instruments.size(), 1u);  // the unplayed one at the end is left out
    const ImageInstrument& mapped = song.instruments[0];
    EXPECT_EQ(mapped.keymap[0], 0);
    EXPECT_EQ(mapped.keymap[40], 1);
    EXPECT_EQ(mapped.keymap[41], 16);
    EXPECT_EQ(mapped.volume_envelope.count, 3);
    EXPECT_EQ(mapped.volume_envelope.points[1].x, 8);
    EXPECT_EQ(mapped.volume_envelope.points[1].y, 20);
    EXPECT_EQ(mapped.volume_envelope.sustain, 1);
    EXPECT_EQ(mapped.volume_envelope.loop_end, 1);
    EXPECT_EQ(mapped.volume_envelope.type, 7);
    // Panning envelope levels run the other way in the player.
    EXPECT_EQ(mapped.panning_envelope.points[0].y, 64);
    // Mirrored as 64 - y: the points 0 and 64 become 64 and 0.
    EXPECT_EQ(mapped.panning_envelope.points[1].y, 0);
    EXPECT_EQ(mapped.panning_envelope.points[1].x, 4);
    EXPECT_EQ(mapped.vibrato_type, 1);
    EXPECT_EQ(mapped.vibrato_sweep, 2);
    EXPECT_EQ(mapped.vibrato_depth, 3);
    EXPECT_EQ(mapped.vibrato_rate, 4);
    EXPECT_EQ(mapped.fadeout, 0x300);

    ASSERT_EQ(mapped.samples.size(), 2u);
    const ImageSample& first = mapped.samples[0];
    EXPECT_EQ(first.volume, 48);
    EXPECT_EQ(first.finetune, -20);
    EXPECT_EQ(first.panning, 55);
    EXPECT_EQ(first.relative_note, 12);
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(first.loop_start, 100u);
    EXPECT_EQ(first.loop_end, 150u);
    // The 8-bit sample holds 300 frames but its loop ends at 150. 150 frames at 2 bytes each
    // decode to 300 bytes.
    EXPECT_EQ(first.decoded_bytes, 300u);  // cut at the loop end
    EXPECT_EQ(first.format_index, 0);
    EXPECT_EQ(first.gain, 0);
    EXPECT_EQ(first.crossfade_percent, 0);
    EXPECT_EQ(first.codec_bytes.size(), 150u);
    // The 8-bit source keeps only the high byte of each wave() value. The expected values
    // therefore drop the low 8 bits, and 400 allows for codec error.
    const std::vector<int16_t> decoded = decode_with_codec(codec_alaw, first.codec_bytes, 150);
    for (std::size_t i = 0; i < 150; ++i)
        EXPECT_NEAR(decoded[i], wave(300)[i] >> 8 << 8, 400) << i;

    const ImageSample& second = mapped.samples[1];
    EXPECT_EQ(second.type, 2);
    EXPECT_EQ(second.loop_start, 16u);
    EXPECT_EQ(second.loop_end, 80u);
    // The ping-pong loop ends at the sample's end, 16 + 64 = 80 frames, which decode to 160 bytes.
    EXPECT_EQ(second.decoded_bytes, 160u);

    const std::vector<SampleReport>& samples = result.conversion.samples;
    // The report has three entries: the two samples of instrument 1, and instrument 2's only
    // sample, marked as left out.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].name, "loop");
    EXPECT_EQ(samples[0].module_bytes, 300u);
    EXPECT_EQ(samples[0].sample_count, 150u);
    EXPECT_EQ(samples[0].image_bytes, 161u);
    EXPECT_GT(samples[0].snr, 30);
    // Instrument numbers in the report count from 1, so the dropped second instrument reports as
    // 2.
    EXPECT_EQ(samples[2].instrument, 2u);
    EXPECT_EQ(samples[2].left_out, "unused");

    const std::vector<std::string> notes = {"1 patterns that no order plays are left out",
                                            "channels 3 to 3 are empty and are left out",
                                            "1 instruments at the end play nothing and are left out"};
    EXPECT_EQ(result.conversion.notes, notes);
    EXPECT_TRUE(result.conversion.warnings.empty());
}

// The player's panning runs from right (0) to left (255); the tracker's the
// other way. Cxx is limited to 64 as the tracker does.
TEST(XmConvert, MirrorsPanningAndLimitsVolume)
{
    // Pairs the module cell placed on row 1, channel 1 with the cell the image should hold. The
    // table covers 8xx as 255 - xx, Pxy keeping only the high nibble and moving it low, and E8y as
    // 15 - y. It also covers the volume column's panning and slides swapped, and Cxx limited to
    // 0x40. Out-of-range notes, effects and instruments are cleared. A volume-column panning of 4
    // becomes 8xx with 255 - 4 * 16 = 0xBF only when the effect column is free. Otherwise it stays
    // in the volume column as 0xCB.
    struct Case {
        PatternCell in;
        PatternCell out;
    } cases[] = {
        {{0, 0, 0, 0x08, 0x00}, {0, 0, 0, 0x08, 0xFF}},
        {{0, 0, 0, 0x08, 0xC0}, {0, 0, 0, 0x08, 0x3F}},
        {{0, 0, 0, 0x19, 0x30}, {0, 0, 0, 0x19, 0x03}},  // P30: right becomes left
        {{0, 0, 0, 0x19, 0x05}, {0, 0, 0, 0x19, 0x50}},
        {{0, 0, 0, 0x19, 0x35}, {0, 0, 0, 0x19, 0x03}},  // the high nibble wins
        {{0, 0, 0, 0x0E, 0x83}, {0, 0, 0, 0x0E, 0x8C}},  // E8y
        {{0, 0, 0xC4, 0, 0}, {0, 0, 0, 0x08, 0xBF}},     // exact through an empty effect column
        {{0, 0, 0xC4, 0x0A, 0x01}, {0, 0, 0xCB, 0x0A, 0x01}},
        {{0, 0, 0xD3, 0, 0}, {0, 0, 0xE3, 0, 0}},
        {{0, 0, 0xE7, 0, 0}, {0, 0, 0xD7, 0, 0}},
        {{0, 0, 0, 0x0C, 0x50}, {0, 0, 0, 0x0C, 0x40}},
        {{0, 0, 0, 0x0C, 0x20}, {0, 0, 0, 0x0C, 0x20}},
        {{98, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},             // notes above key-off
        {{0, 0, 0, 40, 0x12}, {0, 0, 0, 0, 0}},          // effect numbers beyond Z
        {{0, 200, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    // Two channels, so the case's cell at row 1, channel 1 reads back as cells[3].
    for (const Case& c : cases) {
        XmFile file = one_pattern_song(2);
        xm_cell(file.patterns[0], 2, 1, 1) = c.in;
        const Converted result = convert(file);
        // 64 bytes is enough for the fixed text plus three two-digit hex values.
        char where[64];
        std::snprintf(where, sizeof where, "volume %02X effect %02X %02X", c.in.volume, c.in.effect, c.in.param);
        expect_cell(result.contents.song.patterns[0].cells[3], c.out, where);
    }
    XmFile file = one_pattern_song();
    file.instruments[0].samples[0].panning = 0;
    // Sample panning 0 mirrors to 255 - 0.
    EXPECT_EQ(convert(file).contents.song.instruments[0].samples[0].panning, 255);
}

// A module may hold envelope levels above 64 and a sustain on a point its
// envelope does not have; the image holds neither, and says where it changed.
TEST(XmConvert, LimitsEnvelopesToWhatImagesHold)
{
    XmFile file = one_pattern_song();
    XmFileInstrument& instrument = file.instruments[0];
    // The point levels 80 and 0xFFFF should clamp to 64. Sustain point 5 lies beyond the 3 points
    // and should be dropped.
    instrument.volume_envelope = {
        .points = {{{0, 80}, {10, 0xFFFF}, {20, 32}}}, .count = 3, .sustain = 5, .type = envelope_on | envelope_sustain};
    // 65 is clamped to 64 and then mirrored to 0.
    instrument.panning_envelope = {.points = {{{0, 0}, {10, 65}}}, .count = 2, .type = envelope_on};
    XmFileInstrument unplayed_envelope = instrument;  // its envelopes are off: nothing is heard of the change
    unplayed_envelope.volume_envelope.type = envelope_sustain;
    unplayed_envelope.panning_envelope.type = 0;
    // The copy keeps the same out-of-range data but has its envelopes off. It should get the same
    // clamping and a note, but no warning.
    file.instruments.push_back(unplayed_envelope);
    // Plays the copy as instrument 2 at row 1, so it is kept in the image.
    xm_cell(file.patterns[0], 1, 1, 0) = {49, 2, 0, 0, 0};

    const Converted result = convert(file);
    // Clamping applies to both instruments, whether or not their envelopes are on.
    for (const ImageInstrument& image : result.contents.song.instruments) {
        const ImageEnvelope& volume = image.volume_envelope;
        EXPECT_EQ(volume.points[0].y, 64);
        EXPECT_EQ(volume.points[1].y, 64);
        EXPECT_EQ(volume.points[2].y, 32);
        EXPECT_FALSE(volume.type & envelope_sustain);
        EXPECT_EQ(image.panning_envelope.points[1].y, 0);  // 64, the far right, mirrored
    }
    // Only instrument 1, whose envelopes are on, produces warnings; the sustain removal appears
    // for both instruments only as notes.
    EXPECT_EQ(result.conversion.warnings,
              (std::vector<std::string>{"instrument 1 volume envelope: levels above 64 are taken as 64",
                                        "instrument 1 panning envelope: levels above 64 are taken as 64"}));
    const std::vector<std::string>& notes = result.conversion.notes;
    for (const char* instrument_number : {"1", "2"}) {
        const std::string note = std::string("instrument ") + instrument_number +
                                 " volume envelope: sustain point 5 is not among its 3 points and is left out";
        EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << note;
    }
}

TEST(XmConvert, StoresEachPlayedPatternOnce)
{
    XmFile file = one_pattern_song();
    // Patterns 0 and 1 have equal cells, so the image stores them once.
    file.patterns.push_back(file.patterns[0]);  // the same cells as pattern 0
    file.patterns.push_back(xm_pattern(4, 1));
    xm_cell(file.patterns[2], 1, 3, 0) = {50, 1, 0, 0, 0};
    file.orders = {2, 1, 7, 0, 2, 7};  // pattern 7 is not stored: 64 empty rows
    const Converted result = convert(file);
    const ImageSong& song = result.contents.song;
    // Image patterns are numbered in order of first play: 2 becomes 0, 1 becomes 1, 7 becomes 2,
    // and 0 shares 1 because its cells equal pattern 1's.
    EXPECT_EQ(song.orders, (std::vector<uint8_t>{0, 1, 2, 1, 0, 2}));
    ASSERT_EQ(song.patterns.size(), 3u);
    EXPECT_EQ(song.patterns[0].cells[3].note, 50);
    EXPECT_EQ(song.patterns[1].cells[0].note, 49);
    EXPECT_EQ(song.patterns[2].rows, 64);
    // The missing pattern 7 becomes 64 empty rows, stored with no cell bytes.
    EXPECT_EQ(result.contents.pattern_bytes[2], 7u);  // stored without cell bytes
}

TEST(XmConvert, KeepsInstrumentNumbersAndStoresOnlyWhatPlays)
{
    XmFile file = one_pattern_song();
    xm_cell(file.patterns[0], 1, 1, 0) = {49, 3, 0, 0, 0};
    XmFileInstrument unplayed = xm_instrument_with({.data = wave(100)});
    XmFileInstrument third;
    third.keymap.assign(96, 1);  // plays only its second sample
    third.samples = {{.data = wave(10)}, {.data = wave(20)}, {.data = wave(30)}};
    XmFileInstrument silent;  // played, but without samples
    // Rows 0, 1 and 2 play instruments 1, 3 and 4. Instrument 2 is unplayed but lies before played
    // ones. Instrument 4 has no samples, and instrument 5 is unplayed and last.
    file.instruments = {file.instruments[0], unplayed, third, silent, unplayed};
    xm_cell(file.patterns[0], 1, 2, 0) = {49, 4, 0, 0, 0};

    const Converted result = convert(file);
    const ImageSong& song = result.contents.song;
    // Instrument 2 stays as an empty slot so instrument 3 keeps its number. Instruments 4 and 5
    // play nothing at the end and are dropped.
    ASSERT_EQ(song.instruments.size(), 3u);
    EXPECT_TRUE(song.instruments[1].samples.empty());
    EXPECT_EQ(result.contents.instrument_bytes[1], 6u);
    ASSERT_EQ(song.instruments[2].samples.size(), 2u);
    // Sample 0 is kept empty so sample 1 keeps its index. Sample 2 comes after every played sample
    // and is dropped.
    EXPECT_TRUE(song.instruments[2].samples[0].codec_bytes.empty());
    // The played 20-frame sample decodes to 40 bytes.
    EXPECT_EQ(song.instruments[2].samples[1].decoded_bytes, 40u);
    EXPECT_EQ(song.instruments[2].keymap[5], 1);

    std::vector<std::string> left_out;
    for (const SampleReport& sample : result.conversion.samples)
        left_out.push_back(std::to_string(sample.instrument) + "." + std::to_string(sample.sample) + " " +
                           sample.left_out);
    // Samples are numbered as instrument.sample, with instruments from 1 and samples from 0. An
    // empty reason means the sample was stored. Instrument 4 has no samples and so has no entry.
    EXPECT_EQ(left_out, (std::vector<std::string>{"1.0 ", "2.0 unused", "3.0 unused", "3.1 ", "3.2 unused",
                                                  "5.0 unused"}));
}

TEST(XmConvert, WarnsWhereThePlayerDiffers)
{
    XmFile file = one_pattern_song(2);
    // Flags 0 selects the Amiga frequency table, which accounts for the first warning.
    file.flags = 0;
    file.patterns[0] = xm_pattern(16, 2);
    for (int row = 0; row < 8; ++row)
        xm_cell(file.patterns[0], 2, row, 1) = {0, 0, 0, 34, 0x44};  // Yxx on eight rows
    xm_cell(file.patterns[0], 2, 9, 0) = {0, 0, 0, 0x0E, 0x31};
    xm_cell(file.patterns[0], 2, 10, 0) = {0, 0, 0, 0x0E, 0x30};  // E30 turns glissando off: nothing to say
    // Effect 20 is K. It warns only with a nonzero delay, so K00 on row 12 is silent.
    xm_cell(file.patterns[0], 2, 11, 0) = {0, 0, 0, 20, 0x02};
    xm_cell(file.patterns[0], 2, 12, 0) = {0, 0, 0, 20, 0x00};
    // Effect 33 is X with x = 5, which is neither 1 nor 2.
    xm_cell(file.patterns[0], 2, 13, 0) = {0, 0, 0, 33, 0x51};
    xm_cell(file.patterns[0], 2, 14, 0) = {0, 0, 0, 0x0E, 0x58};
    // Effect 19 is J.
    xm_cell(file.patterns[0], 2, 15, 0) = {0, 0, 0, 19, 0x01};

    // Warnings name channels from 1, so channel index 1 appears as "channel 2".
    const std::vector<std::string> expected = {
        "the module uses the Amiga frequency table; the player's pitch is linear, so pitch slides and portamentos "
        "will differ",
        "effect Yxx is not played: pattern 0 row 0 channel 2, pattern 0 row 1 channel 2, pattern 0 row 2 channel 2, "
        "pattern 0 row 3 channel 2, pattern 0 row 4 channel 2, pattern 0 row 5 channel 2 and 2 more",
        "glissando control E3x is not played: pattern 0 row 9 channel 1",
        "key-off Kxx with a delay acts at once: pattern 0 row 11 channel 1",
        "Xxy with x other than 1 or 2 is not played: pattern 0 row 13 channel 1",
        "E5x sets a finetune other than FastTracker 2's: pattern 0 row 14 channel 1",
        "effect Jxx is not played: pattern 0 row 15 channel 1",
    };
    EXPECT_EQ(convert(file).conversion.warnings, expected);
}

TEST(XmConvert, AppliesSampleSettings)
{
    XmFile file = one_pattern_song();
    XmFileInstrument two;
    two.keymap.assign(96, 0);
    two.keymap[1] = 1;
    // Key 1 plays sample 1 and all other keys play sample 0, so both samples are played and
    // stored.
    two.samples = {{.data = wave(1000), .loop_start = 0, .loop_length = 1000, .loop_bits = 1}, {.data = wave(640)}};
    file.instruments.push_back(two);
    xm_cell(file.patterns[0], 1, 1, 0) = {49, 2, 0, 0, 0};

    ConvertOptions options;
    options.codec = codec_ima_adpcm;
    std::string error;
    // The instrument-wide setting gives both samples gsm with gain 8. The sample-0 setting then
    // changes that sample's codec to msadpcm and adds a 25% crossfade, while gain 8 still applies.
    for (const char* text : {"2=gsm,gain=8", "2.0=msadpcm,crossfade=25"})
        options.samples.push_back(*parse_sample_setting(text, error));
    const Converted result = convert(file, options);
    const ImageSong& song = result.contents.song;
    // Instrument 1 has no setting, so it uses the default codec from options.codec.
    EXPECT_EQ(song.instruments[0].samples[0].format_index, codec_ima_adpcm);
    const ImageSample& looped = song.instruments[1].samples[0];
    EXPECT_EQ(looped.format_index, codec_ms_adpcm);
    EXPECT_EQ(looped.gain, 8);
    EXPECT_EQ(looped.crossfade_percent, 25);
    EXPECT_EQ(looped.codec_bytes.size(), 2u * 256);
    const ImageSample& plain = song.instruments[1].samples[1];
    EXPECT_EQ(plain.format_index, codec_gsm);
    EXPECT_EQ(plain.gain, 8);
    EXPECT_EQ(plain.crossfade_percent, 0);
    EXPECT_EQ(plain.codec_bytes.size(), 2u * 65);

    options.samples = {*parse_sample_setting("3=gsm", error)};
    // A setting for an instrument the module lacks is refused with invalid_argument, checked here
    // against an empty module.
    EXPECT_THROW(convert_xm(XmModule{}, options), std::invalid_argument);
    XmModule module;
    const std::vector<uint8_t> bytes = build_xm(file);
    ASSERT_FALSE(read_xm(bytes.data(), bytes.size(), module));
    try {
        // Instrument 2 has samples 0 and 1, so sample 2 is refused and the message states the
        // count.
        options.samples = {*parse_sample_setting("2.2=gsm", error)};
        convert_xm(module, options);
        ADD_FAILURE() << "a missing sample was accepted";
    } catch (const std::invalid_argument& refusal) {
        EXPECT_STREQ(refusal.what(), "--sample 2.2: instrument 2 has 2 samples");
    }
}

TEST(XmConvert, ParsesSampleSettings)
{
    std::string error;
    // Instrument 12 with codec, gain and crossfade given. With no ".n" the setting applies to
    // every sample of the instrument.
    const auto all = parse_sample_setting("12=ima,gain=255,crossfade=100", error);
    ASSERT_TRUE(all) << error;
    EXPECT_EQ(all->instrument, 12u);
    EXPECT_FALSE(all->sample);
    EXPECT_EQ(all->codec, codec_ima_adpcm);
    EXPECT_EQ(all->gain, 255);
    EXPECT_EQ(all->crossfade, 100);
    // Only a gain is set; the codec stays unset.
    const auto one = parse_sample_setting("3.15=gain=0", error);
    ASSERT_TRUE(one) << error;
    EXPECT_EQ(one->sample, 15u);
    EXPECT_FALSE(one->codec);

    // Each entry must be refused with an error text. These cover: no "=", instrument 0 or 129,
    // sample 16, a non-numeric instrument, an empty value, an unknown codec, gain 256 or -1,
    // crossfade 101, an empty sample number, and empty list items.
    for (const char* bad : {"3", "0=gsm", "129=gsm", "3.16=gsm", "x=gsm", "3=", "3=truespeech", "3=gain=256",
                            "3=crossfade=101", "3=gain=-1", "3.=gsm", "3=gsm,,"}) {
        error.clear();
        EXPECT_FALSE(parse_sample_setting(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Damaged modules are refused or converted into a valid image, never more.
TEST(XmConvert, SurvivesRandomDamage)
{
    XmFile file = one_pattern_song(4);
    file.orders = {0, 1, 0};
    file.patterns.push_back(xm_pattern(8, 4));
    for (int row = 0; row < 8; ++row)
        xm_cell(file.patterns[1], 4, row, row % 4) = {uint8_t(40 + row), 2, 0x20, uint8_t(row), 0x11};
    XmFileInstrument two = xm_instrument_with({.data = wave(50), .sixteen_bit = false, .loop_start = 10,
                                               .loop_length = 20, .loop_bits = 1});
    two.volume_envelope = {.points = {{{0, 64}, {5, 10}}}, .count = 2, .type = 1};
    file.instruments.push_back(two);
    const std::vector<uint8_t> good = build_xm(file);

    // The fixed seed makes every round's damage the same on each run.
    std::mt19937 random(7);
    int converted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        // Rounds cycle through four kinds of damage: overwrite a byte, flip one bit, cut the file
        // after a position, and insert a byte. Each round makes 1 to 4 changes.
        const int kind = round % 4;
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = random() % bytes.size();
            if (kind == 0)
                bytes[at] = static_cast<uint8_t>(random());
            else if (kind == 1)
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            else if (kind == 2)
                bytes.resize(at + 1);
            else
                bytes.insert(bytes.begin() + long(at), static_cast<uint8_t>(random()));
        }
        XmModule module;
        // Refusal by the reader is an accepted outcome, as is invalid_argument from the converter.
        if (read_xm(bytes.data(), bytes.size(), module))
            continue;
        try {
            const Conversion conversion = convert_xm(module, {});
            const std::vector<uint8_t> image = write_song_image(conversion.song);
            const auto fault = check_song_image(image.data(), image.size());
            ASSERT_FALSE(fault) << "round " << round << ": " << fault->message;
            ++converted;
        } catch (const std::invalid_argument&) {
        }
    }
    // Requires at least 100 of the 3000 rounds to reach the image check, so the test cannot pass
    // by refusing nearly everything.
    EXPECT_GT(converted, 100);
}

// Modules that players play though they are cut short, old or over-full:
// each converts with its one warning, and the image checks and sounds.
TEST(XmConvert, ModulesPlayersPlayConvertWithAWarning)
{
    XmFile song;
    song.channels = 2;
    song.patterns = {xm_pattern(16, 2)};
    xm_cell(song.patterns[0], 2, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(song.patterns[0], 2, 4, 1) = {56, 1, 0, 0, 0};  // at 4 rows of 6 ticks of 882 frames
    song.instruments = {xm_instrument_with({.data = wave(4000), .loop_start = 1000, .loop_length = 3000,
                                            .loop_bits = 1})};
    const std::vector<uint8_t> whole = build_xm(song);
    std::vector<uint8_t> cut = whole;
    // The 4000 16-bit frames take 8000 bytes at the file's end. Dropping 6000 leaves 2000, and the
    // sample data starts at whole.size() - 8000.
    cut.resize(whole.size() - 3000 * 2);
    XmFile old = song;
    old.version = 0x0102;
    XmFile crowded = song;
    crowded.instruments[0].samples.resize(18, crowded.instruments[0].samples[0]);
    for (int j = 1; j < 18; ++j)
        crowded.instruments[0].keymap[78 + j] = static_cast<uint8_t>(j);  // one key each; 16 and 17 are left out
    XmFile long_song = song;
    // A header of 21 bytes holds one order entry. The two extra entries of {0, 0, 0} play pattern
    // 0 either way, so the song sounds the same.
    long_song.header_size = 20 + 1;
    long_song.orders = {0, 0, 0};

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string warning;
    } cases[] = {
        {"cut", cut,
         "the file ends inside the sample data of instrument 1 sample 0 at offset " +
             std::to_string(whole.size() - 8000) +
             " (8000 bytes needed, 2000 left); left empty: the rest of instrument 1 sample 0 (silence)"},
        {"0x0102", build_xm(old),
         "XM version 0x0102 is read in its own layout: the instruments before the patterns, the sample data after "
         "them"},
        {"18 samples", build_xm(crowded),
         "instrument 1 has 18 samples; the 16 that most keys play are kept, and these notes fall silent: A#7 to B-7"},
        {"song length", build_xm(long_song),
         "song length 3 is longer than the 1 order entries the header holds; the other 2 play pattern 0"},
    };
    constexpr uint64_t frames = 44100;
    for (const Case& c : cases) {
        XmModule module;
        const auto fault = read_xm(c.bytes.data(), c.bytes.size(), module);
        // Each case must read without fault, produce exactly its one warning, and give an image
        // that passes the check.
        ASSERT_FALSE(fault) << c.name << ": " << fault->message;
        const Conversion conversion = convert_xm(module, {});
        EXPECT_EQ(conversion.warnings, std::vector<std::string>{c.warning}) << c.name;
        const std::vector<uint8_t> image = write_song_image(conversion.song);
        const auto image_fault = check_song_image(image.data(), image.size());
        EXPECT_FALSE(image_fault) << c.name << ": " << image_fault->message;

        // Both notes sound, as they do in another player.
        const LoudnessProfile ours(render_converted(c.bytes, frames));
        // Renders 44100 frames with this converter and with libxmp. In both, each note's first
        // 2000 frames must have RMS above 1000.
        const LoudnessProfile peer(render_with_libxmp(c.bytes, frames).frames);
        for (const int64_t note_at : {0, 4 * 6 * 882}) {
            EXPECT_GT(ours.rms(note_at, 2000), 1000) << c.name << " at " << note_at;
            EXPECT_GT(peer.rms(note_at, 2000), 1000) << c.name << " at " << note_at;
        }
    }
}

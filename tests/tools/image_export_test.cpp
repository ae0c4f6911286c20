/*
 * These tests cover export_image, which turns a song image into an XM module, a per-sample report
 * and a list of notes. round_trip writes that module, reads it back, converts it and writes a new
 * image. An A-law song must come back byte for byte, and other codecs must change only their codec
 * bytes. Further tests compare the module's samples with what LoadedSong decodes, push every cell
 * through map_cell and module_cell, and check the notes written for what a module cannot hold.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "song/effect_numbers.h"
#include "song/image_check.h"
#include "tests/support/song_builder.h"
#include "tools/codecs/sample_codec.h"
#include "tools/convert/cell_mapping.h"
#include "tools/convert/xm_convert.h"
#include "tools/export/image_export.h"
#include "tools/export/xm_writer.h"
#include "tools/image/image_reader.h"
#include "tools/xm/xm_reader.h"

namespace {

// Each sample is a sawtooth with a small ripple from i % 7. With period 40, i = 1 gives (1 - 20) *
// 30000 / 40 + 11 = -14239.
std::vector<int16_t> tone(std::size_t count, int period)
{
    std::vector<int16_t> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<int16_t>((int(i % period) - period / 2) * 30000 / period + int(i % 7) * 11);
    return data;
}

// decoded_bytes is two bytes per 16-bit value, while the codec bytes hold pcm encoded with the
// given codec.
ImageSample sample_in(uint8_t codec, const std::vector<int16_t>& pcm)
{
    ImageSample sample;
    sample.format_index = codec;
    sample.decoded_bytes = static_cast<uint32_t>(pcm.size() * 2);
    sample.codec_bytes = encode_with_codec(codec, pcm);
    return sample;
}

// A song as the converter writes songs: every pattern played, in the order
// first played; every instrument and sample with data played; loops ending
// where the data ends; empty instruments in their short form. It has three
// samples on split keys with silent keys above them, every kind of loop, both
// envelopes, auto-vibrato, fade-out, every panning command, and a sample
// without data among ones with data.
ImageSong converter_like_song(uint8_t codec)
{
    ImageSong song = make_song(3);
    song.compact_empty_instruments = true;
    song.restart_position = 1;
    song.initial_speed = 4;
    song.initial_bpm = 140;
    song.orders = {0, 1, 0};
    song.patterns.push_back(pattern_with(4, 3,
                                         {{0, 0, {49, 1, 0, 0, 0}},
                                          {1, 0, {61, 1, 0xC4, effect_volume_slide, 0x12}},
                                          {2, 1, {30, 1, 0, effect_set_panning, 0x30}},
                                          {3, 1, {key_off_note, 0, 0xD2, effect_panning_slide, 0x40}},
                                          {3, 2, {49, 3, 0xE3, effect_panning_slide, 0x05}}}));
    song.patterns.push_back(pattern_with(2, 3,
                                         {{0, 2, {50, 3, 0, effect_extended, 0x85}},
                                          {1, 0, {10, 3, 0x40, effect_set_volume, 0x40}},
                                          {1, 2, {0, 0, 0xC0, effect_extended, 0x80}}}));

    ImageInstrument split;
    for (std::size_t key = 0; key < split.keymap.size(); ++key)
        split.keymap[key] = key < 40 ? 0 : key < 60 ? 1 : key < 80 ? 2 : 16;
    split.volume_envelope = {.points = {{{0, 64}, {6, 40}, {12, 50}, {30, 0}}},
                             .count = 4, .sustain = 1, .loop_start = 1, .loop_end = 2, .type = 7};
    split.panning_envelope = {.points = {{{0, 10}, {8, 54}, {16, 32}}},
                              .count = 3, .sustain = 0, .loop_start = 0, .loop_end = 2, .type = 5};
    split.vibrato_type = 2;
    split.vibrato_sweep = 10;
    split.vibrato_depth = 5;
    split.vibrato_rate = 20;
    split.fadeout = 500;
    ImageSample plain = sample_in(codec, tone(700, 40));
    plain.volume = 48;
    plain.relative_note = -12;
    ImageSample forward = sample_in(codec, tone(620, 31));
    forward.type = stored_loop_forward;
    forward.loop_start = 100;
    forward.loop_end = 620;
    forward.finetune = -37;
    forward.panning = 30;
    ImageSample pingpong = sample_in(codec, tone(505, 25));
    pingpong.type = stored_loop_pingpong;
    pingpong.loop_end = 505;
    pingpong.relative_note = 7;
    pingpong.panning = 250;
    split.samples = {plain, forward, pingpong};

    ImageInstrument second;
    second.keymap.fill(1);
    // Key 0 plays the silent sample, which has no data, and every other key plays bass.
    second.keymap[0] = 0;
    ImageSample silent;
    silent.volume = 20;
    silent.panning = 200;
    ImageSample bass = sample_in(codec, tone(900, 80));
    bass.finetune = 90;
    second.samples = {silent, bass};
    // The empty middle instrument is written in its short form because compact_empty_instruments
    // is set.
    song.instruments = {split, ImageInstrument{}, second};
    return song;
}

struct RoundTrip {
    ImageExport exported;
    std::vector<uint8_t> image;  // what convert makes of the exported module
};

RoundTrip round_trip(const std::vector<uint8_t>& image)
{
    RoundTrip result;
    result.exported = export_image(image.data(), "round trip");
    const std::vector<uint8_t> module_bytes = write_xm(result.exported.module);
    XmModule module;
    // A set fault fails the test with its offset and message; the fault is only dereferenced when
    // the expectation fails.
    const auto fault = read_xm(module_bytes.data(), module_bytes.size(), module);
    EXPECT_FALSE(fault) << fault->offset << ": " << fault->message;
    // convert_xm runs with default options, so the image is built the way the converter builds it.
    result.image = write_song_image(convert_xm(module, {}).song);
    return result;
}

// The image with its samples' codec bytes left out: what any codec keeps.
std::vector<uint8_t> without_codec_bytes(const std::vector<uint8_t>& image, std::vector<uint32_t>& decoded_bytes)
{
    // Decoded sizes are collected in instrument and sample order, so two images can be compared
    // sample by sample.
    ImageSong song = read_song_image(image.data()).song;
    for (ImageInstrument& instrument : song.instruments)
        for (ImageSample& sample : instrument.samples) {
            decoded_bytes.push_back(sample.decoded_bytes);
            sample.codec_bytes.clear();
        }
    // Both images are written with the same compact setting, so any difference comes from
    // something other than how empty instruments are stored.
    song.compact_empty_instruments = true;
    return write_song_image(song);
}

}  // namespace

TEST(ImageExport, AlawSongsComeBackByteForByte)
{
    const std::vector<uint8_t> image = write_song_image(converter_like_song(codec_alaw));
    ASSERT_FALSE(check_song_image(image.data(), image.size()));
    const RoundTrip back = round_trip(image);
    EXPECT_EQ(back.image, image);
    // Four of the five samples have data: split's three and bass. The silent sample has no entry.
    ASSERT_EQ(back.exported.samples.size(), 4u);
    for (const ExportedSample& sample : back.exported.samples)
        EXPECT_TRUE(sample.comes_back_exactly()) << sample.instrument << "." << sample.sample;
    EXPECT_TRUE(back.exported.notes.empty());
}

// Other codecs come back as A-law encodings of their decoded samples; the
// rest of the image is the same.
TEST(ImageExport, OtherCodecsKeepPatternsAndInstruments)
{
    for (uint8_t codec : {codec_mulaw, codec_ms_adpcm, codec_ima_adpcm, codec_gsm}) {
        const std::vector<uint8_t> image = write_song_image(converter_like_song(codec));
        const RoundTrip back = round_trip(image);
        std::vector<uint32_t> decoded;
        std::vector<uint32_t> decoded_back;
        // The images must match once codec bytes are dropped, and their decoded sizes must match
        // too.
        EXPECT_EQ(without_codec_bytes(back.image, decoded_back), without_codec_bytes(image, decoded))
            << codec_name(codec);
        EXPECT_EQ(decoded_back, decoded) << codec_name(codec);
        for (const ExportedSample& sample : back.exported.samples)
            EXPECT_FALSE(sample.comes_back_exactly()) << codec_name(codec);
    }
}

// The module's samples are the player's own: decoded through the codec
// service, amplified and crossfaded, up to the loop end.
TEST(ImageExport, SamplesAreWhatThePlayerDecodes)
{
    ImageSong song = converter_like_song(codec_gsm);
    // This is split's forward-looped sample, whose data is 620 values long.
    ImageSample& looped = song.instruments[0].samples[1];
    looped.gain = 12;
    looped.crossfade_percent = 40;
    looped.loop_end = 500;  // 120 decoded samples after the loop are never played
    const std::vector<uint8_t> image = write_song_image(song);
    // LoadedSong decodes the image as the player does, giving the reference data.
    const LoadedSong loaded(image);
    const ImageExport exported = export_image(image.data(), "decoded");

    const struct {
        int instrument;
        int sample;
        uint32_t frames;
    } cases[] = {{0, 0, 700}, {0, 1, 500}, {0, 2, 505}, {2, 1, 900}};
    for (const auto& c : cases) {
        const Sample& player = *loaded->instruments[c.instrument].samples[c.sample];
        const XmSample& module = exported.module.instruments[c.instrument].samples[c.sample];
        ASSERT_EQ(module.data.size(), c.frames);
        EXPECT_TRUE(std::equal(module.data.begin(), module.data.end(), player.data))
            << c.instrument << "." << c.sample;
        // Every module sample here is named after its codec.
        EXPECT_EQ(module.name, "gsm");
    }
    const ExportedSample& changed = exported.samples[1];
    EXPECT_EQ(changed.gain, 12);
    EXPECT_EQ(changed.crossfade, 40);
    EXPECT_EQ(changed.left_out, 120u);
    // Instrument 2's sample 0 is the silent one and stays empty.
    EXPECT_TRUE(exported.module.instruments[2].samples[0].data.empty());
}

// Every cell the converter can write comes back through the module as it was.
TEST(ImageExport, ModuleCellsConvertBackToTheImageCells)
{
    // The loops go two effect numbers past the known ones and cover every volume and parameter
    // byte, so map_cell(module_cell(x)) must equal x for every cell map_cell can produce.
    for (int effect = 0; effect < effect_count + 2; ++effect)
        for (int volume = 0; volume < 256; ++volume)
            for (int param = 0; param < 256; ++param) {
                const PatternCell image = map_cell(
                    {49, 1, static_cast<uint8_t>(volume), static_cast<uint8_t>(effect), static_cast<uint8_t>(param)});
                const PatternCell back = map_cell(module_cell(image));
                ASSERT_EQ(std::memcmp(&back, &image, sizeof image), 0)
                    << "volume " << volume << " effect " << effect << " param " << param;
            }

    // How the tracker reads the player's panning commands.
    const struct {
        PatternCell image;
        PatternCell module;
    } cases[] = {
        {{0, 0, 0, effect_set_panning, 0x30}, {0, 0, 0, effect_set_panning, 0xCF}},
        {{0, 0, 0, effect_panning_slide, 0x40}, {0, 0, 0, effect_panning_slide, 0x04}},
        {{0, 0, 0, effect_panning_slide, 0x05}, {0, 0, 0, effect_panning_slide, 0x50}},
        {{0, 0, 0, effect_extended, 0x83}, {0, 0, 0, effect_extended, 0x8C}},
        {{0, 0, 0xC4, effect_volume_slide, 0x12}, {0, 0, 0xCB, effect_volume_slide, 0x12}},
        {{0, 0, 0xC4, 0, 0}, {0, 0, 0, effect_set_panning, 0xBF}},
        {{0, 0, 0xD2, 0, 0}, {0, 0, 0xE2, 0, 0}},
        {{98, 1, 0, effect_count, 7}, {0, 1, 0, 0, 0}},
    };
    // Tracing the cases: set-panning 0x30 becomes 0xFF - 0x30 = 0xCF, and a panning slide swaps
    // its nibbles, so 0x40 becomes 0x04. Extended 0x83 becomes 0x8C, with low nibble 15 - 3.
    // Volume byte 0xC4 becomes 0xCB, also 15 - 4. Without an effect, 0xC4 turns into set-panning
    // 0xBF. Note 98 with effect number effect_count comes out empty apart from its instrument.
    for (const auto& c : cases) {
        const PatternCell module = module_cell(c.image);
        EXPECT_EQ(std::memcmp(&module, &c.module, sizeof module), 0)
            << int(c.image.volume) << " " << int(c.image.effect) << " " << int(c.image.param);
    }
}

// What a module cannot say as the image does: a pattern the image does not
// store, instruments no cell can play, and silent keys of a full instrument.
TEST(ImageExport, SaysWhatTheModuleCannotHold)
{
    ImageSong song = make_song(1);
    // Patterns 7 and 9 do not exist; the module sends those positions to an added pattern 1.
    song.orders = {0, 7, 0, 9};
    song.patterns.push_back(pattern_with(2, 1, {{0, 0, {49, 1, 0, 0, 0}}}));
    ImageInstrument full;
    // full has 16 samples: key 0 plays sample 15 and every other key maps to 16, past the last
    // sample.
    full.keymap.fill(16);
    full.keymap[0] = 15;
    full.samples.resize(16);
    ImageInstrument two;
    two.keymap.fill(200);
    two.keymap[1] = 1;
    two.samples.resize(2);
    song.instruments = {full, two};
    // 130 instruments, two past the module's 128.
    song.instruments.resize(130);
    song.compact_empty_instruments = true;
    const std::vector<uint8_t> image = write_song_image(song);
    ASSERT_FALSE(check_song_image(image.data(), image.size()));

    const ImageExport exported = export_image(image.data(), "odd");
    const XmModule& module = exported.module;
    // The image's single channel becomes two in the module.
    EXPECT_EQ(module.channels, 2u);  // one more for trackers that take even counts only
    EXPECT_EQ(module.orders, (std::vector<uint8_t>{0, 1, 0, 1}));
    ASSERT_EQ(module.patterns.size(), 2u);
    EXPECT_EQ(module.patterns[1].rows, 1);
    // The added pattern has one row on two channels, so two cells.
    EXPECT_EQ(module.patterns[1].cells.size(), 2u);
    EXPECT_EQ(module.instruments.size(), 128u);
    EXPECT_EQ(module.instruments[0].keymap[0], 15);
    EXPECT_EQ(module.instruments[0].keymap[1], 16);
    // The silent key value 200 comes out as 2, one past instrument two's last sample, just as 16
    // stays 16 for sixteen samples.
    EXPECT_EQ(module.instruments[1].keymap[0], 2);
    EXPECT_EQ(module.instruments[1].keymap[1], 1);
    EXPECT_EQ(exported.notes,
              (std::vector<std::string>{"order positions 1, 3 name a pattern the image does not store: the player "
                                        "plays one row in which envelopes and fade-outs stand still, the module one "
                                        "empty row",
                                        "instruments 129 to 130 are left out: no cell can play them"}));
}

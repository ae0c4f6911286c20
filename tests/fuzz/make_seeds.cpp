// Writes the fuzzers' starting inputs: small XM modules that reach every
// effect, volume-column command, loop kind and envelope, and song images of
// them in every codec, plus TrueSpeech codec bytes as a song image; and each
// image packed.
//   make_fuzz_seeds IMAGE_FOLDER XM_FOLDER PACKED_FOLDER [TRUESPEECH_CODEC_FILE]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/song_builder.h"
#include "tests/support/xm_builder.h"
#include "tools/codecs/sample_codec.h"
#include "tools/convert/xm_convert.h"
#include "tools/image/image_writer.h"
#include "tools/pack/packer.h"
#include "tools/xm/xm_reader.h"

namespace {

// Each seed module has two channels: channel 0 carries the seed's own cells, channel 1 a fixed
// note and key-off.
constexpr uint16_t channels = 2;
constexpr uint8_t middle_c = 49;

// Any failed write exits with status 1, so the closing summary prints only after every file has
// been written.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "make_fuzz_seeds: cannot write " << path << '\n';
        std::exit(1);
    }
}

// The period is 32 frames: 16 low then 16 high, each half rising 300 per frame. For example, i =
// 17 gives 9000 + 1·300 = 9300, and the peak is 9000 + 15·300 = 13500, well inside int16.
std::vector<int16_t> square_wave(std::size_t count)
{
    std::vector<int16_t> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<int16_t>(((i / 16) % 2 ? 9000 : -9000) + int(i % 16) * 300);
    return data;
}

// Instrument 1: a 16-bit forward loop under volume and panning envelopes with
// sustain and loop points; instrument 2: an 8-bit ping-pong loop with
// auto-vibrato and fade-out.
std::vector<XmFileInstrument> seed_instruments()
{
    // The loop covers frames 64..191 of 256, so playback enters it after a quarter of the sample.
    XmFileInstrument enveloped = xm_instrument_with(
        {.data = square_wave(256), .loop_start = 64, .loop_length = 128, .loop_bits = stored_loop_forward});
    // Four volume points, with sustain on point 1 and the envelope loop between points 1 and 2.
    // Both the held and the looping paths run before the key-off.
    enveloped.volume_envelope.points[0] = {0, 64};
    enveloped.volume_envelope.points[1] = {4, 32};
    enveloped.volume_envelope.points[2] = {8, 48};
    enveloped.volume_envelope.points[3] = {16, 0};
    enveloped.volume_envelope.count = 4;
    enveloped.volume_envelope.sustain = 1;
    enveloped.volume_envelope.loop_start = 1;
    enveloped.volume_envelope.loop_end = 2;
    enveloped.volume_envelope.type = envelope_on | envelope_sustain | envelope_loop;
    // The panning envelope is on but has no sustain or loop, so it runs once to point 1 and holds
    // there.
    enveloped.panning_envelope.points[0] = {0, 0};
    enveloped.panning_envelope.points[1] = {6, 64};
    enveloped.panning_envelope.count = 2;
    enveloped.panning_envelope.type = envelope_on;
    enveloped.fadeout = 512;

    // An 8-bit ping-pong sample with nonzero finetune and relative note, so the conversion of both
    // tuning fields is exercised.
    XmFileInstrument vibrating = xm_instrument_with({.data = square_wave(96),
                                                     .sixteen_bit = false,
                                                     .loop_start = 16,
                                                     .loop_length = 32,
                                                     .loop_bits = stored_loop_pingpong,
                                                     .finetune = -20,
                                                     .relative_note = 12});
    vibrating.vibrato_type = 1;
    vibrating.vibrato_sweep = 4;
    vibrating.vibrato_depth = 8;
    vibrating.vibrato_rate = 16;
    vibrating.fadeout = 4095;
    return {enveloped, vibrating};
}

// A short module whose first rows play both instruments under the given
// cells on channel 0 (note, then the effect on the rows after it).
XmFile seed_module(std::vector<PatternCell> cells)
{
    // Speed 2 over an 8-row pattern that the order list plays twice, so effects get a few ticks
    // per row and the order end is reached.
    XmFile file;
    file.channels = channels;
    file.speed = 2;
    file.orders = {0, 0};
    file.patterns = {xm_pattern(8, channels)};
    for (std::size_t row = 0; row < cells.size(); ++row)
        xm_cell(file.patterns[0], channels, int(row), 0) = cells[row];
    // Row 0 of channel 1 starts instrument 2 at middle_c + 7, and row 4 keys it off. Every seed
    // therefore also reaches key-off handling and the fade-out.
    xm_cell(file.patterns[0], channels, 0, 1) = {middle_c + 7, 2, 0, 0, 0};
    xm_cell(file.patterns[0], channels, 4, 1) = {key_off_note, 0, 0, 0, 0};
    file.instruments = seed_instruments();
    return file;
}

struct Seed {
    std::string name;
    XmFile file;
};

std::vector<Seed> xm_seeds()
{
    std::vector<Seed> seeds;
    // Every effect letter 0..Z with a parameter of two non-zero digits, and
    // each E command with its own subcommand.
    for (uint8_t effect = 0; effect < 36; ++effect) {
        // The E effect gets 0x13 rather than 0x35, since its high digit picks a subcommand that
        // the extended loop covers separately.
        const uint8_t param = effect == 0x0e ? 0x13 : 0x35;
        seeds.push_back({"effect-" + std::to_string(effect),
                         seed_module({{middle_c, 1, 0, effect, param}, {0, 0, 0, effect, param}})});
    }
    for (uint8_t command = 0; command < 16; ++command) {
        // The subcommand goes in the high nibble and 2 in the low, e.g. command 9 gives 0x92.
        const uint8_t param = static_cast<uint8_t>(command << 4 | 2);
        seeds.push_back({"extended-" + std::to_string(command),
                         seed_module({{middle_c, 1, 0, 0x0e, param}, {0, 0, 0, 0x0e, param}})});
    }
    // The volume column's commands, 0x10..0xff.
    for (int column = 0x10; column <= 0xf0; column += 0x10) {
        // Each command nibble gets the value 3, e.g. 0x40 becomes 0x43, named "volume-4". Both
        // rows carry it, so per-tick behaviour is reached too.
        const uint8_t volume = static_cast<uint8_t>(column | 3);
        seeds.push_back({"volume-" + std::to_string(column >> 4),
                         seed_module({{middle_c, 1, volume, 0, 0}, {0, 0, volume, 0, 0}})});
    }
    // Loops of each kind on 8- and 16-bit samples, and a stereo sample.
    for (uint8_t loop : {0, 1, 2}) {
        for (bool sixteen_bit : {false, true}) {
            XmFile file = seed_module({{middle_c, 1, 0, 0, 0}});
            // Loop kind 0 gets loop_length 0, while kinds 1 and 2 loop frames 50..149 of 200. The
            // names come out like "loop-2-16".
            file.instruments = {xm_instrument_with({.data = square_wave(200),
                                                    .sixteen_bit = sixteen_bit,
                                                    .loop_start = 50,
                                                    .loop_length = loop ? 100u : 0u,
                                                    .loop_bits = loop})};
            seeds.push_back({"loop-" + std::to_string(loop) + (sixteen_bit ? "-16" : "-8"), file});
        }
    }
    XmFile stereo = seed_module({{middle_c, 1, 0, 0, 0}});
    // The right channel goes on the first sample of the enveloped instrument, which seed_module
    // placed first.
    stereo.instruments[0].samples[0].right = square_wave(256);
    seeds.push_back({"stereo", stereo});
    return seeds;
}

std::vector<uint8_t> converted_image(const XmFile& file, uint8_t codec)
{
    // The module goes through the same reader the fuzzer uses, so a builder mistake stops
    // generation with status 1 instead of producing a seed that is refused.
    const std::vector<uint8_t> bytes = build_xm(file);
    XmModule module;
    if (const auto fault = read_xm(bytes.data(), bytes.size(), module)) {
        std::cerr << "make_fuzz_seeds: a seed module does not read back: " << fault->message << '\n';
        std::exit(1);
    }
    return write_song_image(convert_xm(module, {.codec = codec}).song);
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable file gives an empty vector here, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    // Three folders are required; the TrueSpeech input is optional. Any other count exits with
    // status 2.
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: make_fuzz_seeds IMAGE_FOLDER XM_FOLDER PACKED_FOLDER [TRUESPEECH_CODEC_FILE]\n";
        return 2;
    }
    const std::string images = argv[1];
    const std::string modules = argv[2];
    const std::string packed = argv[3];
    // Each image is written twice: plain as .img for the image fuzzer, and packed as .mgz for the
    // unpack fuzzer.
    const auto write_image = [&](const std::string& name, const std::vector<uint8_t>& image) {
        write_file(images + "/" + name + ".img", image);
        write_file(packed + "/" + name + ".mgz", pack_image(image));
    };
    const std::vector<Seed> seeds = xm_seeds();
    for (const Seed& seed : seeds) {
        write_file(modules + "/" + seed.name + ".xm", build_xm(seed.file));
        // Every XM seed is also converted once with codec_alaw, so the image fuzzer starts from
        // each effect's song.
        write_image(seed.name, converted_image(seed.file, codec_alaw));
    }
    // The enveloped, vibrating song once in each codec that has an encoder.
    for (uint8_t codec = 0; codec < codec_truespeech; ++codec)
        write_image("codec-" + codec_name(codec), converted_image(seeds.front().file, codec));
    if (argc == 5) {
        const std::vector<uint8_t> truespeech = read_file(argv[4]);
        ImageSong song = make_song(1);
        ImageSample sample = sample_of_bytes(truespeech, codec_truespeech);
        // The decoded size counts 240·2 bytes per whole 32 input bytes: 96 bytes give 3·480 =
        // 1440. A trailing part under 32 bytes adds nothing.
        sample.decoded_bytes = static_cast<uint32_t>(truespeech.size() / 32 * 240 * 2);
        song.instruments = {instrument_with(sample)};
        // A single 4-row, one-channel pattern plays the sample once at row 0.
        song.patterns = {pattern_with(4, 1, {{0, 0, {middle_c, 1, 0, 0, 0}}})};
        song.orders = {0};
        write_image("codec-truespeech", write_song_image(song));
    }
    // The count covers the XM seeds only, not the per-codec images written after them.
    std::cout << "make_fuzz_seeds: " << seeds.size() << " modules and their images, plain and packed, written\n";
    return 0;
}

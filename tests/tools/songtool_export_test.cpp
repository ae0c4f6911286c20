/*
 * Tests songtool export, which writes a song image as an XM module, by running it and reading what
 * it prints and writes. The first test exports the embedded song, converts it back, and compares
 * byte ranges with the embedded image using the section sizes from read_song_image. The second
 * builds a three-instrument image with write_song_image and checks what export says about the
 * codecs. The last checks that each refusal prints one line and leaves its output as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/codecs/sample_codec.h"
#include "tools/image/image_reader.h"
#include "tests/support/embedded_image.h"

namespace {

// Bytes before the first pattern; the round trip expects them unchanged except for two count
// bytes.
constexpr std::size_t song_header_bytes = 267;
// Patterns the embedded image stores; its 20 orders name one more pattern, which it does not
// store.
constexpr std::size_t stored_patterns = 19;
// Instruments 1 to 14 hold sample data; instruments 15 to 31 each hold one empty sample, and
// convert drops them.
constexpr std::size_t instruments_with_data = 14;

std::size_t lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One channel playing an A-law sample, a GSM one and an A-law one with gain.
std::vector<uint8_t> mixed_codec_image()
{
    // 640 samples of a sawtooth with period 50, rising in steps of 900 from -22500 to 21600.
    std::vector<int16_t> pcm(640);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>((int(i % 50) - 25) * 900);
    ImageSong song = make_song(1);
    song.orders = {0};
    // One channel, three rows; the pairs are row and channel, so rows 0, 1 and 2 play note 49 with
    // instruments 1, 2 and 3 in turn.
    song.patterns.push_back(pattern_with(3, 1, {{0, 0, {49, 1, 0, 0, 0}}, {1, 0, {49, 2, 0, 0, 0}},
                                                {2, 0, {49, 3, 0, 0, 0}}}));
    for (uint8_t codec : {codec_alaw, codec_gsm, codec_alaw}) {
        ImageSample sample;
        sample.format_index = codec;
        // 640 16-bit samples decode to 1280 bytes.
        sample.decoded_bytes = static_cast<uint32_t>(pcm.size() * 2);
        sample.codec_bytes = encode_with_codec(codec, pcm);
        song.instruments.push_back(instrument_with(sample));
    }
    // Gain on the third instrument, an A-law one, means convert cannot give back its codes, so
    // export counts it as alaw with gain applied.
    song.instruments[2].samples[0].gain = 4;
    return write_song_image(song);
}

}  // namespace

// export --embedded, then convert: the same image but for what the converter
// writes in a form of its own. The embedded image does not store the pattern
// of its last order, which comes back as a stored empty row, and holds
// instruments 15 to 31 with an empty sample each, which no cell plays and
// which the converter leaves out as trailing instruments that play nothing.
TEST(SongtoolExport, TheEmbeddedSongConvertsBack)
{
    const TempFolder dir;
    const std::string module = dir.file("song.xm");
    // --embedded takes no input image and exports the program's own song.
    const ProgramResult exported = run_program(SONGTOOL_PATH, {"export", "--embedded", "-o", module}, "");
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    const std::vector<uint8_t> module_bytes = read_bytes(module);
    EXPECT_EQ(exported.out, module + ": " + std::to_string(module_bytes.size()) +
                                " bytes, XM 0x0104: 8 channels, 20 orders, 20 patterns, 31 instruments, 14 samples "
                                "of decoded 16-bit PCM; all A-law: convert gives their codes back\n"
                                "note: order position 19 names a pattern the image does not store: the player plays "
                                "one row in which envelopes and fade-outs stand still, the module one empty row\n");

    const std::string image = dir.file("song.img");
    const ProgramResult converted = run_program(SONGTOOL_PATH, {"convert", module, "-o", image}, "");
    ASSERT_EQ(converted.exit_status, 0) << converted.err;
    const std::vector<uint8_t> back = read_bytes(image);
    const ImageContents original = read_song_image(embedded_image().data());
    // End of the pattern data, where instrument data begins in both images.
    const std::size_t patterns_end = song_header_bytes + original.all_pattern_bytes();
    std::size_t kept_bytes = 0;
    for (std::size_t i = 0; i < instruments_with_data; ++i)
        kept_bytes += original.instrument_bytes[i];
    // The one-row pattern that convert stores for order position 19.
    const std::size_t extra_pattern_bytes = 7;
    // Header and patterns as before, then the extra pattern, then only the bytes of the first 14
    // instruments.
    ASSERT_EQ(back.size(), patterns_end + extra_pattern_bytes + kept_bytes);

    // The header but for its pattern and instrument counts.
    std::vector<uint8_t> header(embedded_image().data(), embedded_image().data() + song_header_bytes);
    // The pattern count grows to 20 with the stored empty row, and the instrument count shrinks to
    // 14.
    header[7] = stored_patterns + 1;
    header[8] = instruments_with_data;
    EXPECT_TRUE(std::equal(header.begin(), header.end(), back.begin()));
    // Pattern data comes through the round trip byte for byte.
    EXPECT_TRUE(std::equal(embedded_image().data() + song_header_bytes, embedded_image().data() + patterns_end, back.begin() + song_header_bytes));
    const ImageContents contents = read_song_image(back.data());
    EXPECT_EQ(contents.song.patterns.back().rows, 1);
    EXPECT_EQ(contents.pattern_bytes.back(), extra_pattern_bytes);
    // Instrument data follows the extra 7 bytes, byte for byte.
    EXPECT_TRUE(std::equal(embedded_image().data() + patterns_end, embedded_image().data() + patterns_end + kept_bytes,
                           back.begin() + patterns_end + extra_pattern_bytes));

    // These checks show that the dropped instruments play nothing: each of 15 to 31 has an empty
    // first sample, and no cell names an instrument above 14.
    ASSERT_EQ(original.song.instruments.size(), 31u);
    for (std::size_t i = instruments_with_data; i < original.song.instruments.size(); ++i)
        EXPECT_TRUE(original.song.instruments[i].samples.at(0).codec_bytes.empty()) << i + 1;
    for (const ImagePattern& pattern : original.song.patterns)
        for (const PatternCell& cell : pattern.cells)
            EXPECT_LE(cell.instrument, instruments_with_data);
}

TEST(SongtoolExport, SaysWhichSamplesConvertBackToOtherCodes)
{
    const TempFolder dir;
    const std::string image = dir.write("mixed.img", mixed_codec_image());
    const std::string module = dir.file("mixed.xm");
    const ProgramResult result = run_program(SONGTOOL_PATH, {"export", image, "-o", module}, "");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // Only the plain A-law sample converts back to its own codes; the A-law one with gain and the
    // GSM one are encoded again from PCM.
    EXPECT_EQ(result.out, module + ": " + std::to_string(read_bytes(module).size()) +
                              " bytes, XM 0x0104: 2 channels, 1 orders, 1 patterns, 3 instruments, 3 samples of "
                              "decoded 16-bit PCM; convert encodes 2 of them anew from that PCM: 1 alaw with gain "
                              "applied, 1 gsm\n");
    // The module is the only new file.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"mixed.img", "mixed.xm"}));
}

// A refused export writes nothing and leaves an existing output as it was.
TEST(SongtoolExport, RefusalsWriteNothing)
{
    const TempFolder dir;
    const std::vector<uint8_t> old_module = {1, 2, 3};
    const std::string output = dir.write("old.xm", old_module);
    std::vector<uint8_t> cut = mixed_codec_image();
    // Cutting five bytes from the end gives an image that export refuses with an offset.
    cut.resize(cut.size() - 5);
    const std::string broken = dir.write("broken.img", cut);
    const std::string image = dir.write("mixed.img", mixed_codec_image());
    const std::string missing = dir.file("missing.img");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"export", broken, "-o", output}, broken + ": offset "},
        {{"export", missing, "-o", output}, missing + ": No such file or directory"},
        {{"export", image, "-o", dir.file("no/such/folder.xm")}, dir.file("no/such/folder.xm") + ": "},
        {{"export", image}, "songtool export: expected IMAGE or --embedded, and -o OUT.xm"},
        {{"export", image, "--embedded", "-o", output}, "songtool export: expected IMAGE or --embedded"},
        {{"export", image, image, "-o", output}, "songtool export: more than one image"},
        {{"export", image, "-o"}, "songtool export: -o needs a value"},
        {{"export", image, "-o", output, "--codec", "gsm"}, "songtool export: unknown option --codec"},
    };
    // Each refusal needs status 1, standard error starting with the expected text and holding one
    // line, empty standard output and old.xm unchanged.
    for (const Case& c : cases) {
        const ProgramResult result = run_program(SONGTOOL_PATH, c.args, "");
        EXPECT_EQ(result.exit_status, 1) << c.says;
        EXPECT_EQ(result.err.rfind(c.says, 0), 0u) << result.err;
        EXPECT_EQ(lines(result.err), 1u) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_bytes(output), old_module) << c.says;
    }
    // No folder or file was created for any refused output.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"broken.img", "mixed.img", "old.xm"}));

    const ProgramResult help = run_program(SONGTOOL_PATH, {"export", "--help"}, "");
    EXPECT_EQ(help.exit_status, 0);
    // The help text must begin with the usage line.
    EXPECT_EQ(help.out.rfind("usage: songtool export (IMAGE | --embedded) -o OUT.xm\n", 0), 0u);
}

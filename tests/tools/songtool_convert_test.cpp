/*
 * Runs the songtool binary at SONGTOOL_PATH on XM modules that are built in memory and written to
 * a temporary folder. Each test then checks the exit status, standard output and error, and the
 * files left behind. small_module gives every test the same two-channel, one-pattern song with two
 * instruments, and tests change one field of it or cut its bytes to reach a warning or a refusal.
 * Accepted images are checked with check_song_image and through the report text. Refusals are
 * checked to print one line on standard error and leave the folder as it was.
 */
#include <gtest/gtest.h>

#include "song/effect_numbers.h"
#include "song/image_check.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xm_builder.h"

namespace {

// The second instrument's loop decides the sample count in the convert report: 500 + 1000 = 1500
// samples are kept of its 2000.
XmFile small_module()
{
    XmFile file;
    file.name = "Tiny";
    file.channels = 2;
    file.patterns = {xm_pattern(4, 2)};
    // The arguments after the pattern are its channel count, the row and the channel: row 0 of
    // channel 0 plays note 49 (C-4, as cell_text writes it) with instrument 1, and row 2 of
    // channel 1 plays note 56 with instrument 2.
    xm_cell(file.patterns[0], 2, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(file.patterns[0], 2, 2, 1) = {56, 2, 0, 0, 0};
    // A square wave of period 40, 20 samples at +8000 and 20 at -8000, plus a ramp of up to 19 ×
    // 50 = 950, so every value lies between -8000 and 8950, well inside int16_t.
    std::vector<int16_t> tone(2000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>((i % 40 < 20 ? 8000 : -8000) + int(i % 20) * 50);
    XmFileSample first{.name = "square", .data = tone};
    XmFileSample second{.name = "loop", .data = tone, .loop_start = 500, .loop_length = 1000, .loop_bits = 1};
    file.instruments = {xm_instrument_with(first), xm_instrument_with(second)};
    return file;
}

// Counts newline characters only, so a last line with no line end is not counted.
std::size_t lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(SongtoolConvert, WritesTheImageAndReportsEverySample)
{
    const TempFolder dir;
    const std::string input = dir.write("tiny.xm", build_xm(small_module()));
    const std::string output = dir.file("tiny.img");
    // Sample 1 keeps the default codec, shown as alaw, while --sample 2=ima,gain=4 gives the
    // second sample IMA with gain 4, shown as ima+g4; module bytes are two per 16-bit sample, so
    // 2000 samples make 4000.
    const ProgramResult result =
        run_program(SONGTOOL_PATH, {"convert", input, "-o", output, "--sample", "2=ima,gain=4"}, "");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const std::vector<uint8_t> image = read_bytes(output);
    ASSERT_FALSE(image.empty());
    // check_song_image is expected to return false for an image it accepts, here and for the image
    // made from a cut-short file.
    EXPECT_FALSE(check_song_image(image.data(), image.size()));
    // The comparison stops after the image byte count of sample 1, so its SNR column is not
    // checked.
    const std::string expected_start = input + ": \"Tiny\" (exemusic tests), 2 channels, 1 orders\n"
                                               "sample  name                   codec      samples module bytes  "
                                               "image bytes  SNR dB\n"
                                               "1.0     square                 alaw          2000         4000  "
                                               "       2011 ";
    EXPECT_EQ(result.out.substr(0, expected_start.size()), expected_start) << result.out;
    EXPECT_NE(result.out.find("2.0     loop                   ima+g4        1500         4000          "),
              std::string::npos)
        << result.out;
    // The image summary gives the size of the file as read back from disk and a 267-byte header,
    // the same header size songtool info reports.
    EXPECT_NE(result.out.find(output + ": " + std::to_string(image.size()) + " bytes (header 267, 1 patterns "),
              std::string::npos)
        << result.out;
    // Four rows of six ticks at 125 BPM, where the player's ticks are the trackers'.
    EXPECT_NE(result.out.find("one pass: 0:00.5\n"
                              "where the player sounds different from trackers:\n"
                              "  level: the player starts at global volume 92, trackers at 64: 3.2 dB louder "
                              "(--tracker-level starts it at theirs)\n"
                              "  peak "),
              std::string::npos)
        << result.out;
    // Nine lines are expected: input line, table head, two sample rows, image summary, pass time,
    // differences heading, level and peak. The level figure is 20·log10(92/64) ≈ 3.15, printed as
    // 3.2 dB.
    EXPECT_EQ(lines(result.out), 9u) << result.out;
    // Only input and output remain, so the conversion leaves no other file in the folder.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"tiny.img", "tiny.xm"}));
}

TEST(SongtoolConvert, WritesABannerAndKeepsTheTrackersLevelOnRequest)
{
    const TempFolder dir;
    const std::string input = dir.write("tiny.xm", build_xm(small_module()));
    // --tracker-level writes G40, a global volume of 64 that matches the trackers' start, into a
    // free first-row effect column; channel 1 is free here, so the level line drops out of the
    // report.
    const ProgramResult result = run_program(
        SONGTOOL_PATH,
        {"convert", input, "-o", dir.file("tiny.img"), "--tracker-level", "--banner", dir.file("banner.txt")}, "");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("note: G40 on the first row, channel 1, sets the trackers' level\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("level: the player starts"), std::string::npos) << result.out;
    const std::vector<uint8_t> banner = read_bytes(dir.file("banner.txt"));
    // The banner ends without a line end, and with no --sample setting both samples are counted as
    // alaw.
    EXPECT_EQ(std::string(banner.begin(), banner.end()),
              "Song name:     Tiny\nMade with:     exemusic tests\nApprox time:   0.00\nSize in kb:    4.2\n"
              "Codecs:        alaw (2 samples)\n\nConverted from tiny.xm by songtool\n\nLet's get loaded.....");

    // Both channels' effect columns taken on the first row: said, and converted anyway.
    XmFile busy = small_module();
    // Effect 0x0C in row 0 of both channels fills every first-row effect column, so
    // --tracker-level has nowhere to put G40.
    xm_cell(busy.patterns[0], 2, 0, 0).effect = 0x0C;
    xm_cell(busy.patterns[0], 2, 0, 1).effect = 0x0C;
    const std::string busy_input = dir.write("busy.xm", build_xm(busy));
    const ProgramResult refused =
        run_program(SONGTOOL_PATH, {"convert", busy_input, "-o", dir.file("busy.img"), "--tracker-level"}, "");
    // The conversion still succeeds; the problem is only reported as a warning on standard error.
    EXPECT_EQ(refused.exit_status, 0);
    EXPECT_EQ(refused.err,
              busy_input + ": warning: --tracker-level: no channel has a free effect column on the first row\n");
}

TEST(SongtoolConvert, WarningsGoToStandardError)
{
    XmFile file = small_module();
    // Flags 0 clears the XM bit that selects the linear frequency table, so the module asks for
    // the Amiga table and the converter warns.
    file.flags = 0;
    const TempFolder dir;
    const std::string input = dir.write("amiga.xm", build_xm(file));
    const ProgramResult result = run_program(SONGTOOL_PATH, {"convert", input, "-o", dir.file("out.img")}, "");
    EXPECT_EQ(result.exit_status, 0);
    // rfind at position 0 returns 0 only when the text starts with the given string, so this
    // checks the warning's start.
    EXPECT_EQ(result.err.rfind(input + ": warning: the module uses the Amiga frequency table", 0), 0u) << result.err;
    EXPECT_EQ(lines(result.err), 1u);
    // The warning does not stop the report on standard output.
    EXPECT_NE(result.out.find("where the player sounds different from trackers:"), std::string::npos);

    // --quiet leaves the report out, not the warning, and writes the same image.
    const ProgramResult quiet =
        run_program(SONGTOOL_PATH, {"convert", input, "-o", dir.file("quiet.img"), "--quiet"}, "");
    EXPECT_EQ(quiet.exit_status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, result.err);
    // The same image bytes show that --quiet changes only what is printed.
    EXPECT_EQ(read_bytes(dir.file("quiet.img")), read_bytes(dir.file("out.img")));
}

// The report tells where a cell plays differently than in trackers;
// --tracker-effects writes the cell so that it does not, and says so.
TEST(SongtoolConvert, TellsOfEffectsAndRewritesThemOnRequest)
{
    XmFile file = small_module();
    // Row 3 of channel 0 holds only the extended effect with parameter 0xC0, written EC0; the
    // report names it with the order it plays at and a 1-based channel.
    xm_cell(file.patterns[0], 2, 3, 0) = {0, 0, 0, effect_extended, 0xC0};
    const TempFolder dir;
    const std::string input = dir.write("cut.xm", build_xm(file));
    const std::string line = "  order 0, row 3, channel 1: EC0 leaves the note sounding; trackers cut it at once\n";
    const ProgramResult plain = run_program(SONGTOOL_PATH, {"convert", input, "-o", dir.file("plain.img")}, "");
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_NE(plain.out.find("where the player sounds different from trackers:\n" + line), std::string::npos)
        << plain.out;

    const ProgramResult rewritten =
        run_program(SONGTOOL_PATH, {"convert", input, "-o", dir.file("cut.img"), "--tracker-effects"}, "");
    EXPECT_EQ(rewritten.exit_status, 0);
    EXPECT_EQ(rewritten.err, "");
    // With --tracker-effects the cell becomes C00, a volume of 0, the rewrite is counted per cell,
    // and nothing goes to standard error.
    EXPECT_NE(rewritten.out.find("note: --tracker-effects wrote EC0 as C00 in 1 cell\n"), std::string::npos)
        << rewritten.out;
    EXPECT_EQ(rewritten.out.find(line), std::string::npos) << rewritten.out;
}

// A module that players play converts, with a warning for what it lacks.
TEST(SongtoolConvert, ConvertsAFileCutShortWithOneWarning)
{
    std::vector<uint8_t> bytes = build_xm(small_module());
    // The expected warning puts the second instrument's 2000 16-bit samples in the file's last
    // 4000 bytes, so their offset is the size less 4000.
    const std::size_t last_sample_at = bytes.size() - 4000;
    // Cutting one byte leaves 3999 of the 4000 needed; the converter fills the rest with silence
    // instead of refusing, and the status stays 0.
    bytes.resize(bytes.size() - 1);
    const TempFolder dir;
    const std::string input = dir.write("cut.xm", bytes);
    const ProgramResult result = run_program(SONGTOOL_PATH, {"convert", input, "-o", dir.file("out.img")}, "");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, input + ": warning: the file ends inside the sample data of instrument 2 sample 0 at offset " +
                              std::to_string(last_sample_at) +
                              " (4000 bytes needed, 3999 left); left empty: the rest of instrument 2 sample 0 "
                              "(silence)\n");
    const std::vector<uint8_t> image = read_bytes(dir.file("out.img"));
    EXPECT_FALSE(check_song_image(image.data(), image.size()));
}

// A refused module leaves no file behind and an existing output untouched.
TEST(SongtoolConvert, RefusalsWriteNothing)
{
    const TempFolder dir;
    const std::vector<uint8_t> old_image = {1, 2, 3};
    // An existing three-byte output that every refusal below must leave unchanged.
    const std::string output = dir.write("out.img", old_image);
    XmFile wide = small_module();
    // 33 channels, one more than the 32 that can be played; the pattern is rebuilt with 33
    // channels so that only the count is at fault.
    wide.channels = 33;
    wide.patterns = {xm_pattern(1, 33)};
    XmFile too_many = small_module();
    // Copies the first sample until instrument 1 holds 33, one more than an XM instrument allows.
    too_many.instruments[0].samples.resize(33, too_many.instruments[0].samples[0]);

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string says;
    } cases[] = {
        {"text.xm", {'h', 'e', 'l', 'l', 'o'}, "not an XM module"},
        {"wide.xm", build_xm(wide), "offset 68: 33 channels; 1 to 32 can be played"},
        {"samples.xm", build_xm(too_many), "33 samples; an XM instrument holds at most 32"},
        {"cut.xm", [] { auto b = build_xm(small_module()); b.resize(100); return b; }(),
         "offset 60: the file ends inside the module header"},
    };
    // Each case needs status 1, one standard error line that starts with the input path and holds
    // the reason, empty standard output and the old output unchanged.
    for (const Case& c : cases) {
        const std::string input = dir.write(c.name, c.bytes);
        const ProgramResult result = run_program(SONGTOOL_PATH, {"convert", input, "-o", output}, "");
        EXPECT_EQ(result.exit_status, 1) << c.name;
        EXPECT_EQ(result.err.rfind(input + ": ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(lines(result.err), 1u) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_bytes(output), old_image) << c.name;
    }
    // tiny.xm has not been written yet, so the input is missing and the system's error text
    // follows the path.
    const ProgramResult missing =
        run_program(SONGTOOL_PATH, {"convert", dir.file("tiny.xm"), "-o", dir.file("new.img")}, "");
    EXPECT_EQ(missing.err, dir.file("tiny.xm") + ": No such file or directory\n");

    const std::string input = dir.write("tiny.xm", build_xm(small_module()));
    const ProgramResult unwritable =
        run_program(SONGTOOL_PATH, {"convert", input, "-o", dir.file("no/such/folder.img")}, "");
    EXPECT_EQ(unwritable.exit_status, 1);
    EXPECT_EQ(unwritable.err, dir.file("no/such/folder.img") + ": No such file or directory\n");

    // Neither new.img nor folder.img exists afterwards, and out.img is still the three-byte file.
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"cut.xm", "out.img", "samples.xm", "text.xm", "tiny.xm", "wide.xm"}));
}

TEST(SongtoolConvert, Usage)
{
    const TempFolder dir;
    const std::string input = dir.write("tiny.xm", build_xm(small_module()));
    const std::string output = dir.file("out.img");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"convert", input}, "expected IN.xm -o OUT.img"},
        {{"convert", input, "-o"}, "-o needs a value"},
        {{"convert", input, "-o", output, "--codec", "truespeech"}, "unknown codec 'truespeech'"},
        {{"convert", input, "-o", output, "--sample", "3"}, "--sample 3: expected N=SETTINGS"},
        {{"convert", input, "-o", output, "--sample", "5=gsm"}, "--sample 5: the module has 2 instruments"},
        {{"convert", input, "-o", output, "--fast"}, "unknown option --fast"},
        {{"convert", input, input, "-o", output}, "more than one input module"},
    };
    // Each bad command line needs status 1 and one line on standard error holding the reason;
    // 5=gsm names instrument 5 of a module with 2, and 3 has no '=' part.
    for (const Case& c : cases) {
        const ProgramResult result = run_program(SONGTOOL_PATH, c.args, "");
        EXPECT_EQ(result.exit_status, 1) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(lines(result.err), 1u) << result.err;
    }
    // --help prints to standard output with status 0.
    const ProgramResult help = run_program(SONGTOOL_PATH, {"convert", "--help"}, "");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("usage: songtool convert IN.xm -o OUT.img"), std::string::npos);
    // None of the refused command lines created out.img.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"tiny.xm"});
}

/*
 * Runs the built songtool binary as a child process through run_program and checks its exit
 * status, standard output and standard error, first for the validate command and then for every
 * command that reads a song image or an XM module. Inputs come from three sources: the image
 * shipped under SOURCE_DIR, files written into a TempFolder from images made by write_song_image
 * (some with bytes changed), and XM bytes from build_xm. Each refusal is pinned as one exact line
 * on standard error: the path, a colon, and the reason.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xm_builder.h"

TEST(SongtoolValidate, AcceptsTheEmbeddedImage)
{
    // The shipped image is expected to pass. The error stream is attached to the failure message,
    // so a refusal shows its reason.
    const ProgramResult result = run_program(SONGTOOL_PATH, {"validate", SOURCE_DIR "/assets/song.img"}, "");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("valid song image"), std::string::npos);
    // Exactly one newline: a valid image gets a single line on standard output and nothing more.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST(SongtoolValidate, RefusesABrokenImageWithItsOffset)
{
    ImageSong song = make_song(1);
    std::vector<uint8_t> image = write_song_image(song);
    // Zeroing byte 10 makes the initial tempo the image's first fault. The expected message names
    // that same offset, so the offset reported is the byte's position in the file.
    image[10] = 0;
    const TempFolder dir;
    const std::string path = dir.write("broken.img", image);
    const ProgramResult result = run_program(SONGTOOL_PATH, {"validate", path}, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, path + ": offset 10: initial tempo is 0 BPM\n");
    // A refused image writes nothing to standard output; the whole report goes to standard error.
    EXPECT_EQ(result.out, "");
}

TEST(SongtoolValidate, MissingFileAndBadUsage)
{
    const ProgramResult missing = run_program(SONGTOOL_PATH, {"validate", "/nonexistent/song.img"}, "");
    EXPECT_EQ(missing.exit_status, 1);
    // The message pairs the path with the system's text for a missing file.
    EXPECT_EQ(missing.err, "/nonexistent/song.img: No such file or directory\n");

    const ProgramResult directory = run_program(SONGTOOL_PATH, {"validate", "/"}, "");
    EXPECT_EQ(directory.exit_status, 1);
    // Reading a directory fails with a reason the test does not pin. Only the "/: " prefix is
    // checked: rfind at position 0 is a starts-with test.
    EXPECT_EQ(directory.err.rfind("/: ", 0), 0u) << directory.err;

    // No path after validate, and an unknown command, are both usage errors with status 1, while
    // --help exits 0 and mentions validate.
    EXPECT_EQ(run_program(SONGTOOL_PATH, {"validate"}, "").exit_status, 1);
    EXPECT_EQ(run_program(SONGTOOL_PATH, {"frobnicate"}, "").exit_status, 1);
    const ProgramResult help = run_program(SONGTOOL_PATH, {"--help"}, "");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("validate"), std::string::npos);
}

// Every command that reads a song or a module tells a file of another kind by
// how it begins and says so in one line; an image, however damaged, keeps the
// line naming its first fault's offset.
TEST(SongtoolInputs, SayWhatAFileIsNotBeforeLookingForFaults)
{
    const TempFolder dir;
    const std::vector<uint8_t> image = write_song_image(make_song(1));
    std::vector<uint8_t> no_tempo = image;
    no_tempo[10] = 0;
    XmFile module;
    module.patterns = {xm_pattern(4, 4)};
    // A PNG's signature and the start of its header chunk.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D,
                                      'I',  'H', 'D', 'R', 0,    0,    0,    1,    0, 0, 0, 1};
    const std::string neither = "not an XM module or a song image";
    struct Input {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string image_line;   // from a command that takes images
        std::string module_line;  // from convert
    };
    // Every input here is refused. image_line is what the image readers print after the path,
    // module_line is what convert prints, and an empty module_line marks the one input that is
    // itself a module.
    const Input inputs[] = {
        {"picture.png", png, neither, "not an XM module"},
        {"notes.txt", {'s', 'o', 'n', 'g', '\n'}, neither, "not an XM module"},
        {"empty", {}, neither, "not an XM module"},
        {"tiny", {1, 2, 3}, neither, "not an XM module"},
        {"no-tempo.img", no_tempo, "offset 10: initial tempo is 0 BPM", "a song image already, not an XM module"},
        {"cut.img", {image.begin(), image.begin() + 4},
         "offset 0: the image ends inside the song header (267 bytes needed, 4 left)",
         "a song image already, not an XM module"},
        {"song.xm", build_xm(module), "an XM module, not a song image (songtool convert makes one of it)", ""},
    };
    struct Command {
        std::vector<std::string> args;  // with the input after the first
        bool takes_images;
        bool takes_modules;
    };
    const Command commands[] = {
        {{"validate"}, true, false},
        {{"info"}, true, false},
        {{"render", "-o", dir.file("out.wav")}, true, false},
        {{"export", "-o", dir.file("out.xm")}, true, false},
        {{"play"}, true, true},  // and the web page, which loads as play does
        {{"convert", "-o", dir.file("out.img")}, false, true},
    };
    std::vector<std::string> names;
    for (const Input& input : inputs) {
        const std::string path = dir.write(input.name, input.bytes);
        names.push_back(input.name);
        // Commands that take modules are skipped for the XM input, because they read it rather
        // than refuse it.
        const bool is_module = input.module_line.empty();
        for (const Command& command : commands) {
            if (is_module && command.takes_modules)
                continue;
            std::vector<std::string> args = command.args;
            // The input goes right after the command name and ahead of any options, e.g. convert
            // <path> -o out.img.
            args.insert(args.begin() + 1, path);
            const ProgramResult result = run_program(SONGTOOL_PATH, args, "");
            // play takes both kinds, so its expected line comes from image_line, like the other
            // image readers.
            const std::string& line = command.takes_images ? input.image_line : input.module_line;
            EXPECT_EQ(result.exit_status, 1) << args[0] << ' ' << input.name;
            EXPECT_EQ(result.err, path + ": " + line + '\n') << args[0];
            EXPECT_EQ(result.out, "") << args[0] << ' ' << input.name;
        }
    }
    std::sort(names.begin(), names.end());
    // The folder must hold only the inputs: no refusing command may leave out.wav, out.xm or
    // out.img behind.
    EXPECT_EQ(dir.names(), names) << "nothing written";
}

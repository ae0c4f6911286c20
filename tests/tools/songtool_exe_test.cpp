// songtool exe: players made from the stubs, with no compiler. The Linux
// player runs here on the silent clock; the Windows one is read as the system
// reads it (its run under Wine, through the sound server, is a Windows check).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/wave_out.h"
#include "song/bytes.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/exe_program.h"
#include "tests/support/xm_builder.h"
#include "tools/exe/player_stub.h"
#include "tools/exe/program_fill.h"
#include "tools/exe/song_payload.h"

namespace {

XmFile two_voice_module()
{
    XmFile file;
    file.name = "Exe Test";
    file.channels = 2;
    file.patterns = {xm_pattern(8, 2)};
    xm_cell(file.patterns[0], 2, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(file.patterns[0], 2, 4, 1) = {56, 2, 0, 0, 0};
    std::vector<int16_t> tone(3000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>((i % 50 < 25 ? 9000 : -9000) + int(i % 25) * 40);
    XmFileSample first{.name = "square", .data = tone};
    XmFileSample second{.name = "loop", .data = tone, .loop_start = 1000, .loop_length = 1500, .loop_bits = 1};
    file.instruments = {xm_instrument_with(first), xm_instrument_with(second)};
    return file;
}

bool windows_stub_built()
{
    return std::filesystem::exists(WINDOWS_STUB);
}

constexpr const char* no_windows_stub =
    "the Windows stub was not built (make windows builds it where mingw-w64 is installed)";

// The names after "DLL Name:" in objdump's view of a program's imports.
std::set<std::string> imported_dlls(const std::string& program)
{
    const ProgramResult dump = run_program("/usr/bin/objdump", {"-p", program}, "");
    std::set<std::string> names;
    for (std::size_t at = dump.out.find("DLL Name: "); at != std::string::npos;
         at = dump.out.find("DLL Name: ", at + 1)) {
        const std::size_t start = at + 10;
        names.insert(dump.out.substr(start, dump.out.find('\n', start) - start));
    }
    return names;
}

}  // namespace

// A module and a codec setting: the Linux player prints the banner convert
// makes, with its own size, plays (silently, without a device) and ends on
// Escape; the same inputs give the same bytes.
TEST(SongtoolExe, MakesALinuxPlayerThatPrintsItsBannerAndPlays)
{
    const TempFolder folder;
    const std::string module = folder.write("exe test.xm", build_xm(two_voice_module()));
    const ExeProgram program = make_exe_program(folder, module, "player", {"--sample", "2=ima"}, {"--linux"});
    ASSERT_EQ(program.made.exit_status, 0) << program.made.err;
    EXPECT_EQ(program.made.err, "");
    const std::size_t size = std::filesystem::file_size(program.path);
    EXPECT_EQ(program.made.out, program.path + ": " + std::to_string(size) + " bytes, a 64-bit Linux player of " +
                                    module + " (song image " + std::to_string(program.image.size()) + " bytes)\n");
    EXPECT_NE(program.banner.find("Song name:     Exe Test\n"), std::string::npos) << program.banner;
    EXPECT_NE(program.banner.find("Codecs:        alaw (1 sample), ima (1 sample)\n"), std::string::npos)
        << program.banner;

    NoSoundDevice no_device;
    const ProgramResult run = run_program(program.path, {}, "\x1b");
    EXPECT_EQ(run.out, program.banner);
    EXPECT_EQ(run.exit_status, static_cast<int>(wave_no_device)) << run.err;

    const ExeProgram again = make_exe_program(folder, module, "again", {"--sample", "2=ima"}, {"--linux"});
    EXPECT_EQ(read_bytes(again.path), read_bytes(program.path));
}

// A banner of the user's own is printed byte for byte, whatever the bytes,
// the last row without a line end as it stands.
TEST(SongtoolExe, PrintsTheBannerGivenByteForByte)
{
    const TempFolder folder;
    const std::string module = folder.write("tiny.xm", build_xm(two_voice_module()));
    const std::vector<uint8_t> banner = {'O', 'n', 'e', '\r', '\n', 0, 0xff, '\t', '\n', '\n', 'e', 'n', 'd'};
    const std::string banner_file = folder.write("banner.txt", banner);
    const ProgramResult made =
        run_program(SONGTOOL_PATH, {"exe", module, "--linux", "--banner", banner_file, "-o", folder.file("p")}, "");
    ASSERT_EQ(made.exit_status, 0) << made.err;
    NoSoundDevice no_device;
    const ProgramResult run = run_program(folder.file("p"), {}, "\x1b");
    EXPECT_EQ(run.out, std::string(banner.begin(), banner.end()));

    // The embedded song keeps its own banner; an empty one prints nothing.
    const std::string empty = folder.write("empty.txt", {});
    ASSERT_EQ(run_program(SONGTOOL_PATH, {"exe", "--embedded", "--linux", "--banner", empty, "-o", folder.file("q")}, "")
                  .exit_status,
              0);
    EXPECT_EQ(run_program(folder.file("q"), {}, "\x1b").out, "");
}

// The Windows player as the system reads it: a PE32 program whose sizes and
// checksum hold, importing from KERNEL32 alone the two functions its loader
// needs; the player inside imports only the system DLLs the player uses:
// the C runtime, sound, codecs and the key state.
// The embedded song gives the very program make windows ships.
TEST(SongtoolExe, MakesAWindowsProgramTheSystemReads)
{
    if (!windows_stub_built())
        GTEST_SKIP() << no_windows_stub;
    const TempFolder folder;
    const std::string module = folder.write("tiny.xm", build_xm(two_voice_module()));
    const ExeProgram program =
        make_exe_program(folder, module, "tiny.exe", {"--codec", "msadpcm"}, {"--stub", WINDOWS_STUB});
    ASSERT_EQ(program.made.exit_status, 0) << program.made.err;

    const ProgramResult dump = run_program("/usr/bin/objdump", {"-p", "-h", program.path}, "");
    ASSERT_EQ(dump.exit_status, 0) << dump.err;
    EXPECT_NE(dump.out.find("file format pei-i386"), std::string::npos);
    EXPECT_EQ(imported_dlls(program.path), std::set<std::string>{"KERNEL32.dll"});
    if (std::filesystem::exists("/usr/lib/wine/winedump")) {
        const ProgramResult wine_dump = run_program("/usr/lib/wine/winedump", {program.path}, "");
        EXPECT_EQ(wine_dump.exit_status, 0) << wine_dump.err;
        const std::size_t size = std::filesystem::file_size(program.path);
        EXPECT_NE(wine_dump.out.find("Contents of " + program.path + ": " + std::to_string(size) + " bytes"),
                  std::string::npos);
        EXPECT_NE(wine_dump.out.find("Machine:                      014C (i386)"), std::string::npos);
    } else {
        ADD_FAILURE() << "winedump (Debian's wine64-tools, which scripts/install-deps test installs) is missing";
    }

    // The player inside, filled but not packed.
    const PlayerStub stub = read_stub_file(read_bytes(WINDOWS_STUB));
    const std::vector<uint8_t> filled = fill_pe_player(stub.player, make_song_payload(program.image, "banner"));
    const std::string inside = folder.write("inside.exe", filled);
    EXPECT_EQ(imported_dlls(inside),
              (std::set<std::string>{"KERNEL32.dll", "MSACM32.DLL", "USER32.dll", "WINMM.DLL", "msvcrt.dll"}));
    const ProgramResult headers = run_program("/usr/bin/objdump", {"-h", inside}, "");
    EXPECT_NE(headers.out.find(".song"), std::string::npos) << headers.out;

    const ProgramResult embedded =
        run_program(SONGTOOL_PATH, {"exe", "--embedded", "--stub", WINDOWS_STUB, "-o", folder.file("e.exe")}, "");
    ASSERT_EQ(embedded.exit_status, 0) << embedded.err;
    EXPECT_EQ(read_bytes(folder.file("e.exe")), read_bytes(SOURCE_DIR "/build-win32/bin/marigaunt.exe"));
}

// Whatever is wrong, one line, status 1 and no file.
TEST(SongtoolExe, RefusesBadInputInOneLineWritingNothing)
{
    const TempFolder folder;
    const std::string module = folder.write("tiny.xm", build_xm(two_voice_module()));
    XmFile silent = two_voice_module();
    silent.channels = 0;
    silent.patterns = {};
    const std::string no_channels = folder.write("silent.xm", build_xm(silent));
    const std::string convert_refusal =
        run_program(SONGTOOL_PATH, {"convert", no_channels, "-o", folder.file("x.img")}, "").err;
    ASSERT_FALSE(convert_refusal.empty());

    std::vector<uint8_t> stub = read_bytes(LINUX_STUB);
    ASSERT_FALSE(stub.empty());
    std::vector<uint8_t> damaged = stub;
    damaged[damaged.size() / 2] ^= 0x40;
    std::vector<uint8_t> cut = stub;
    cut.resize(stub.size() - 100);
    const std::string damaged_stub = folder.write("damaged.stub", damaged);
    const std::string cut_stub = folder.write("cut.stub", cut);

    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::string out = folder.file("out");
    const std::vector<Case> cases = {
        {{"exe", no_channels, "--linux", "-o", out}, convert_refusal},
        {{"exe", module, "--linux", "-o", folder.file("no/such/folder/p")},
         folder.file("no/such/folder/p") + ": No such file or directory\n"},
        {{"exe", module, "--stub", damaged_stub, "--linux", "-o", out},
         damaged_stub + ": offset 16: the stub is damaged: its checksum does not match its bytes\n"},
        {{"exe", module, "--stub", cut_stub, "--linux", "-o", out},
         cut_stub + ": offset " + std::to_string(20 + read_u32(stub.data() + 8)) +
             ": the stub ends inside the stub's loader (" + std::to_string(read_u32(stub.data() + 12)) +
             " bytes needed, " + std::to_string(read_u32(stub.data() + 12) - 100) + " left)\n"},
        {{"exe", module, "--stub", module, "-o", out},
         module + ": offset 0: not a player stub (it does not begin with MGST)\n"},
        {{"exe", module, "--stub", LINUX_STUB, "-o", out},
         std::string(LINUX_STUB) + ": a stub for 64-bit Linux, not 32-bit Windows\n"},
        {{"exe", module, "--linux"}, "songtool exe: expected SONG -o OUT (see songtool exe --help)\n"},
        {{"exe", module, "--linux", "-o", out, "--wide"},
         "songtool exe: unknown option --wide (see songtool exe --help)\n"},
        {{"exe", folder.file("missing.xm"), "--linux", "-o", out},
         folder.file("missing.xm") + ": No such file or directory\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.args[1] + " " + test.args.back());
        const ProgramResult result = run_program(SONGTOOL_PATH, test.args, "");
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, test.line);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"cut.stub", "damaged.stub", "silent.xm", "tiny.xm"}));
    }
}

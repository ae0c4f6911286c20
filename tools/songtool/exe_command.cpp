/*
 * Carries out songtool exe: it picks and reads a prebuilt player stub, checks that the stub's
 * system matches the request, obtains a song image from a file or the embedded song, surveys one
 * pass, and has song_player fill the stub into one program that is written to OUT. The stub is
 * checked before the song is read, so a missing or mismatched stub fails early. Banner text comes
 * from --banner, the embedded song, or song_player itself when none is given. Conversion warnings
 * are printed only when the song was converted from a module.
 */
#include <filesystem>
#include <iostream>
#include <optional>

#include "platform/program_path.h"
#include "song/input_fault.h"
#include "song/song_image.h"
#include "tools/exe/player_stub.h"
#include "tools/io/file_io.h"
#include "tools/songtool/commands.h"
#include "tools/songtool/convert_report.h"
#include "tools/songtool/module_image.h"
#include "tools/songtool/song_player.h"

namespace {

const char* const exe_help =
    "usage: songtool exe SONG -o OUT [--banner BANNER.txt] [--codec CODEC] [--sample N=SETTINGS]...\n"
    "                    [--linux] [--stub STUB]\n"
    "Writes a player of SONG as one program that plays it until Escape: a 32-bit\n"
    "Windows program, or with --linux a 64-bit Linux one. SONG is an XM module,\n"
    "converted as songtool convert converts it, a song image (packed or not), or\n"
    "--embedded, the song built into songtool. No compiler is needed: the player\n"
    "was built ahead of time without a song, as a stub (marigaunt-windows.stub,\n"
    "marigaunt-linux.stub), which songtool looks for beside itself and then in\n"
    "../lib/exemusic/ from its folder. The same inputs give the same bytes.\n"
    "\n"
    "  --banner BANNER.txt   the text the player prints as it starts, byte for byte;\n"
    "                        without it the banner is made from the song as convert\n"
    "                        --banner makes it (name, one pass's length, codecs),\n"
    "                        its size line the program's own size; the embedded\n"
    "                        song keeps its own banner\n"
    "  --codec CODEC         codec of every sample of a module, as for convert\n"
    "  --sample N=SETTINGS   settings of instrument N's samples, as for convert\n"
    "  --linux               write a Linux player (x86-64) instead\n"
    "  --stub STUB           the stub to fill, in place of the one songtool finds\n"
    "\n"
    "OUT is written whole or not at all. A module that does not convert gets\n"
    "convert's line, a damaged or foreign stub \"STUB: offset N: what is wrong\".\n";

// input and embedded are mutually exclusive; without --linux the target is Windows.
struct Arguments {
    std::string input;
    bool embedded = false;
    std::string output;
    std::string banner;
    std::string stub;
    StubSystem system = StubSystem::windows;
    ConvertOptions options;
};

bool parse_arguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const OptionTaken taken = take_convert_option(args, i, parsed.options, error);
        if (taken == OptionTaken::refused)
            return false;
        if (taken == OptionTaken::yes)
            continue;
        // Checked before args[++i] so that a trailing -o, --banner or --stub cannot read past the
        // end.
        if ((arg == "-o" || arg == "--banner" || arg == "--stub") && i + 1 == args.size()) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "-o")
            parsed.output = args[++i];
        else if (arg == "--banner")
            parsed.banner = args[++i];
        else if (arg == "--stub")
            parsed.stub = args[++i];
        else if (arg == "--linux")
            parsed.system = StubSystem::linux;
        else if (arg.starts_with("-") && arg != "--embedded") {
            error = "unknown option " + arg;
            return false;
        } else if (!parsed.input.empty() || parsed.embedded) {
            error = "more than one song";
            return false;
        } else if (arg == "--embedded")
            parsed.embedded = true;
        else
            parsed.input = arg;
    }
    if ((parsed.input.empty() && !parsed.embedded) || parsed.output.empty()) {
        error = "expected SONG -o OUT";
        return false;
    }
    return true;
}

// The stub named, or the one beside songtool, or where it is installed.
bool find_stub(const Arguments& arguments, std::string& path, std::string& error)
{
    // A stub given with --stub is not checked here; read_stub reports a missing or damaged file.
    if (!arguments.stub.empty()) {
        path = arguments.stub;
        return true;
    }
    const std::filesystem::path folder = std::filesystem::path(own_program_path()).parent_path();
    const char* const name = stub_file_name(arguments.system);
    // The folder beside songtool is tried before ../lib/exemusic, and the first regular file found
    // wins.
    for (const std::filesystem::path& candidate : {folder / name, folder / ".." / "lib" / "exemusic" / name}) {
        // The error_code overload keeps is_regular_file from throwing; a failed check counts as no
        // file.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored)) {
            // lexically_normal folds the ".." into the path shown in later messages.
            path = candidate.lexically_normal().string();
            return true;
        }
    }
    error = std::string("songtool exe: no ") + name + " beside songtool or in " +
            (folder / ".." / "lib" / "exemusic").lexically_normal().string() + " (" +
            (arguments.system == StubSystem::windows ? "make windows" : "make build") +
            " builds it); give one with --stub STUB";
    return false;
}

bool read_stub(const std::string& path, PlayerStub& stub, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes, error))
        return false;
    // A fault raised while reading the stub's bytes becomes one line naming the stub's path.
    if (const std::optional<InputFault> fault = first_fault([&] { stub = read_stub_file(bytes); })) {
        error = fault_line(path, *fault);
        return false;
    }
    return true;
}

}  // namespace

int exe_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << exe_help;
        return 0;
    }
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, arguments, error)) {
        std::cerr << "songtool exe: " << error << " (see songtool exe --help)\n";
        return 1;
    }
    std::string stub_path;
    PlayerStub stub;
    if (!find_stub(arguments, stub_path, error) || !read_stub(stub_path, stub, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    // The system is compared only after reading, because --stub can name a stub built for either
    // system.
    if (stub.system != arguments.system) {
        std::cerr << stub_path << ": a stub for " << stub_system_name(stub.system) << ", not "
                  << stub_system_name(arguments.system) << (arguments.system == StubSystem::windows ? "" : " (--linux)")
                  << '\n';
        return 1;
    }

    // The song: a module converted, an image, or the embedded song with its banner.
    FileImage file;
    // Left empty when neither the embedded song nor --banner provides text, in which case
    // song_player is passed no banner.
    std::optional<std::string> banner;
    std::vector<uint8_t> bytes;
    const std::string song_name = arguments.embedded ? "the embedded song" : arguments.input;
    if (arguments.embedded) {
        if (!embedded_song_image(file.image)) {
            std::cerr << no_memory_line(song_name) << '\n';
            return 1;
        }
        banner = std::string(embedded_song().banner);
    } else if (!read_whole_file(arguments.input, bytes, error) ||
               !image_of_file(arguments.input, bytes, arguments.options, file, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    // Read after the song, so --banner replaces the embedded song's banner as well as providing
    // one for a file.
    if (!arguments.banner.empty()) {
        std::vector<uint8_t> text;
        if (!read_whole_file(arguments.banner, text, error)) {
            std::cerr << error << '\n';
            return 1;
        }
        banner = std::string(text.begin(), text.end());
    }

    PlaybackSurvey survey;
    SongProgram program;
    try {
        // A failed allocation in either the survey or song_player ends in the no-memory line,
        // while a fault inside song_player is reported against the stub's path.
        survey = survey_playback(file.image.data(), survey_limit_frames);
        if (const std::optional<InputFault> fault =
                first_fault([&] { program = song_player(stub, song_name, file, survey, banner); })) {
            std::cerr << fault_line(stub_path, *fault) << '\n';
            return 1;
        }
    } catch (const std::bad_alloc&) {
        std::cerr << no_memory_line(song_name) << '\n';
        return 1;
    }
    // Only a module converted here has warnings; this ConvertFacts carries no tracker edits and no
    // report is printed.
    if (file.converted) {
        ConvertFacts facts;
        facts.input = arguments.input;
        facts.output = arguments.output;
        facts.module = &file.module;
        facts.conversion = &file.conversion;
        facts.survey = &survey;
        facts.image = &file.image;
        facts.module_bytes = bytes.size();
        std::cerr << convert_warnings(facts);
    }
    // The warning gives the program's final size, which its banner's size line does not match.
    if (!program.settled)
        std::cerr << arguments.output << ": warning: its banner's size line differs from the program's size ("
                  << program.bytes.size() << " bytes): each size changes the packed program\n";
    if (!write_whole_file(arguments.output, program.bytes.data(), program.bytes.size(), error, 0777)) {
        std::cerr << error << '\n';
        return 1;
    }
    // The one success line: the program's size, its system, the song and the image's size.
    std::cout << arguments.output << ": " << program.bytes.size() << " bytes, a " << stub_system_name(stub.system)
              << " player of " << song_name << " (song image " << file.image.size() << " bytes)\n";
    return 0;
}

// songtool: works with song images for the player.
#include <iostream>
#include <string>
#include <vector>

#include "tools/songtool/commands.h"

namespace {

// One entry per command: name is matched against the first argument, run takes the arguments after
// it and returns the exit status, and summary is its help line.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
    const char* summary;
};

// The table order is the order of the help listing; on Windows play is not in it.
const Command commands[] = {
    {"convert", convert_command, "convert a FastTracker 2 module (XM) into a song image"},
    {"exe", exe_command, "write a player of a module or song image as one program (Windows or Linux)"},
    {"export", export_command, "write a song image as an XM module to edit in a tracker"},
    {"info", info_command, "show what a song image holds (--patterns: every row)"},
    {"pack", pack_command, "pack a song image as the player carries it, or unpack one"},
#ifndef _WIN32
    {"play", play_command, "play a song image or XM module, showing the pattern and levels"},
#endif
    {"render", render_command, "render a song image to a WAV or FLAC file"},
    {"validate", validate_command, "check that a file is a well-formed song image"},
};

#ifdef _WIN32
// songtool.exe leaves out play, which needs a terminal and a live sound device.
constexpr const char* play_left_out =
    "songtool.exe has no play command (it needs a terminal and a live sound device): render a WAV file and listen "
    "to that\n";
#endif

void print_help(std::ostream& out)
{
    out << "usage: songtool COMMAND [ARGS...]\n\ncommands:\n";
    for (const Command& command : commands)
        out << "  " << command.name << std::string(12 - std::string(command.name).size(), ' ') << command.summary
            << '\n';
#ifdef _WIN32
    out << '\n' << play_left_out;
#endif
    out << "\nsongtool COMMAND --help describes one command.\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // The program name is dropped, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // No command at all prints the help to standard error and fails, unlike an explicit help
        // request.
        print_help(std::cerr);
        return 1;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_help(std::cout);
        return 0;
    }
    // The first entry whose name matches runs with the rest of the arguments, and its return value
    // becomes the exit status.
    for (const Command& command : commands)
        if (args[0] == command.name)
            return command.run({args.begin() + 1, args.end()});
#ifdef _WIN32
    // On Windows play gets its reason instead of the unknown-command line.
    if (args[0] == "play") {
        std::cerr << "songtool: " << play_left_out;
        return 1;
    }
#endif
    std::cerr << "songtool: unknown command '" << args[0] << "' (see songtool --help)\n";
    return 1;
}

// Players that songtool exe writes, with what each should print and play: the
// banner convert --banner makes for the module, its size line the program's
// own size, and the image convert makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

// A module nobody here wrote: Debian's ri-li-data, which scripts/install-deps
// test installs.
inline constexpr const char* ri_li_module = "/usr/share/games/ri-li/Ri-li/Sounds/jeu1.xm";

struct ExeProgram {
    std::string path;
    ProgramResult made;          // songtool exe's run
    std::string banner;          // as the program should print it
    std::vector<uint8_t> image;  // the song it should play
};

// songtool exe MODULE -o FOLDER/NAME with the convert options (--codec ...)
// and those of exe alone (--linux, --stub ...).
inline ExeProgram make_exe_program(const TempFolder& folder, const std::string& module, const std::string& name,
                                   const std::vector<std::string>& convert_options,
                                   const std::vector<std::string>& exe_options)
{
    ExeProgram program;
    program.path = folder.file(name);
    std::vector<std::string> args = {"exe", module, "-o", program.path};
    args.insert(args.end(), convert_options.begin(), convert_options.end());
    args.insert(args.end(), exe_options.begin(), exe_options.end());
    program.made = run_program(SONGTOOL_PATH, args, "");

    args = {"convert", module, "-o", folder.file(name + ".img"), "--banner", folder.file(name + ".txt"), "--quiet"};
    args.insert(args.end(), convert_options.begin(), convert_options.end());
    run_program(SONGTOOL_PATH, args, "");
    program.image = read_bytes(folder.file(name + ".img"));
    const std::vector<uint8_t> banner = read_bytes(folder.file(name + ".txt"));
    program.banner.assign(banner.begin(), banner.end());
    const std::size_t line = program.banner.find("Size in kb:    ");
    if (line != std::string::npos && std::filesystem::exists(program.path)) {
        char size[32];
        std::snprintf(size, sizeof size, "%.1f", double(std::filesystem::file_size(program.path)) / 1024);
        const std::size_t start = line + 15;
        program.banner.replace(start, program.banner.find('\n', start) - start, size);
    }
    return program;
}

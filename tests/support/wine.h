// Running the Windows builds' programs under Wine. Each architecture has a
// Wine prefix of its own in the build tree (tests/windows/wine-prefix makes
// it), and its own folder of programs: the 64-bit Windows cross build's
// (WINDOWS_PROGRAMS_DIR) and the 32-bit one's (WINDOWS32_PROGRAMS_DIR), which
// is built only where this machine runs 32-bit code and the 32-bit Wine is
// installed, so it may be "". songtool.exe is the 32-bit one make windows
// ships; a 64-bit one, built only where this machine does not run 32-bit
// code, stands in for it there (WINDOWS64_SONGTOOL, else "").
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

inline constexpr const char* wine_path = "/usr/bin/wine";

// One Windows build as the tests run it.
struct WindowsBuild {
    const char* name;          // in the tests' names: "Windows64", "Windows32"
    const char* arch;          // Wine's name for it: "win64", "win32"
    const char* programs_dir;  // its test programs; "" where not built
    const char* player;        // its marigaunt.exe
    const char* songtool;      // its songtool.exe; "" where not built
};

inline const WindowsBuild windows_builds[] = {
    {"Windows64", "win64", WINDOWS_PROGRAMS_DIR, WINDOWS_PROGRAMS_DIR "/marigaunt.exe", WINDOWS64_SONGTOOL},
    // The programs as make windows ships them, stripped.
    {"Windows32", "win32", WINDOWS32_PROGRAMS_DIR, WINDOWS_PLAYER_32, WINDOWS_SONGTOOL_32},
};

inline std::string wine_prefix(const WindowsBuild& build)
{
    return std::string(WINE_PREFIXES_DIR) + "/wineprefix-" + build.arch;
}

// What Wine needs in its environment: the build's prefix, and quiet.
inline Environment wine_environment(const WindowsBuild& build)
{
    return {{"WINEPREFIX", wine_prefix(build)}, {"WINEDEBUG", "-all"}};
}

// Why the build's programs cannot be run here; "" when they can.
inline std::string why_not_run(const WindowsBuild& build)
{
    if (*build.programs_dir != '\0')
        return "";
    if (run_program(SOURCE_DIR "/scripts/runs-32-bit-code", {}, "").exit_status != 0)
        return "this machine does not run 32-bit x86 code: the 64-bit build stands in for the 32-bit one";
    if (!std::filesystem::exists("/usr/lib/wine/wine"))
        return "no 32-bit Wine (Debian's wine32:i386, which scripts/install-deps test installs)";
    return "the 32-bit test programs were not built (make test builds them in build-win32-checks)";
}

// Makes the build's prefix unless it exists; the first time takes seconds.
inline void ensure_wine_prefix(const WindowsBuild& build)
{
    run_program(SOURCE_DIR "/tests/windows/wine-prefix", {wine_prefix(build), build.arch}, "");
}

// The path of one of the build's test programs.
inline std::string windows_program(const WindowsBuild& build, const std::string& name)
{
    return std::string(build.programs_dir) + "/" + name + ".exe";
}

// Runs a Windows program of the build under Wine and waits for its end.
// The processes Wine starts beside a program (winedevice) keep the standard
// error they were given until the Wine server ends, seconds after the
// program: its standard error is taken through a file, so that the run ends
// with the program.
inline ProgramResult run_windows(const WindowsBuild& build, const std::string& program,
                                 const std::vector<std::string>& args)
{
    ScopedEnvironment wine_settings(wine_environment(build));
    const TempFolder folder;
    const std::string err_file = folder.file("stderr");
    std::vector<std::string> shell_args = {"-c", "file=$1; shift; exec \"$@\" 2>\"$file\"", "sh", err_file, wine_path,
                                           program};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    ProgramResult result = run_program("/bin/sh", shell_args, "");
    const std::vector<uint8_t> err = read_bytes(err_file);
    result.err.assign(err.begin(), err.end());
    return result;
}

// Text as a Windows C runtime writes it to a redirected standard output: in
// text mode, each line end as CR LF.
inline std::string windows_text(const std::string& text)
{
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

// A build as GoogleTest names it in its output.
inline void PrintTo(const WindowsBuild& build, std::ostream* out)
{
    *out << build.name;
}

// Running the Windows build's programs under Wine, in a Wine prefix of the
// build's own (WINE_PREFIX_DIR), made on first use.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scoped_environment.h"

inline constexpr const char* wine_path = "/usr/bin/wine";

// What Wine needs in its environment: the prefix, and quiet.
inline Environment wine_environment()
{
    return {{"WINEPREFIX", WINE_PREFIX_DIR}, {"WINEDEBUG", "-all"}};
}

// Makes the prefix unless it exists; the first time takes several seconds.
inline void ensure_wine_prefix()
{
    if (std::filesystem::exists(std::string(WINE_PREFIX_DIR) + "/system.reg"))
        return;
    ScopedEnvironment wine_settings(wine_environment());
    run_program(wine_path, {"wineboot", "--init"}, "");
}

// The path of one of the Windows build's programs.
inline std::string windows_program(const std::string& name)
{
    return std::string(WINDOWS_PROGRAMS_DIR) + "/" + name + ".exe";
}

// Runs one of the Windows build's programs under Wine and waits for its end.
inline ProgramResult run_windows(const std::string& program, const std::vector<std::string>& args)
{
    ScopedEnvironment wine_settings(wine_environment());
    std::vector<std::string> wine_args = {windows_program(program)};
    wine_args.insert(wine_args.end(), args.begin(), args.end());
    return run_program(wine_path, wine_args, "");
}

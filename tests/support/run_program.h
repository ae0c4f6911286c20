// Runs a built program with bytes on its standard input and collects what it prints.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    int exit_status = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// environment holds NAME=value settings added to the program's environment,
// taking the place of the test's own of the same names.
ProgramResult run_program(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::string>& environment = {});

// Runs a built program with bytes on its standard input and collects what it prints.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    int exit_status = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args, const std::string& input);

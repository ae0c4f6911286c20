// The songtool commands; each takes the arguments after its name and returns
// the exit status.
#pragma once

#include <string>
#include <vector>

int validate_command(const std::vector<std::string>& args);
int convert_command(const std::vector<std::string>& args);
int info_command(const std::vector<std::string>& args);
int play_command(const std::vector<std::string>& args);
int render_command(const std::vector<std::string>& args);
int export_command(const std::vector<std::string>& args);
int pack_command(const std::vector<std::string>& args);
int exe_command(const std::vector<std::string>& args);

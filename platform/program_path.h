// Where the running program's own file is, for the tools that find files
// installed beside them.
#pragma once

#include <string>

// The program's path; empty where the system does not say.
std::string own_program_path();

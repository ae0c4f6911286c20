/*
 * Returns the running program's full file path, empty on failure or when the path fills the
 * buffer.
 */
#include "platform/program_path.h"

#include <windows.h>

#include <vector>

std::string own_program_path()
{
    std::vector<char> path(32768);
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
    if (length == 0 || length == path.size())
        return {};
    return {path.data(), length};
}

/*
 * Reads the /proc/self/exe link; a failure, or a target filling all 4096 bytes, gives an empty
 * path.
 */
#include "platform/program_path.h"

#include <unistd.h>

#include <vector>

std::string own_program_path()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || std::size_t(length) == path.size())
        return {};
    return {path.data(), std::size_t(length)};
}

#include "tools/image/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "song/image_check.h"

bool read_song_image_file(const std::string& path, std::vector<uint8_t>& image, std::string& error)
{
    image.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        image.insert(image.end(), chunk, chunk + got);
    const bool failed = std::ferror(file);
    const int read_errno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": " + std::strerror(read_errno);
        return false;
    }
    if (auto fault = check_song_image(image.data(), image.size())) {
        error = path + ": offset " + std::to_string(fault->offset) + ": " + fault->message;
        return false;
    }
    return true;
}

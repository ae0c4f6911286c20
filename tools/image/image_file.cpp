/*
 * Reads a song image file, or checks bytes already read, and turns either failure into the single
 * error line that fault_line builds from the path.
 */
#include "tools/image/image_file.h"

#include "song/image_check.h"
#include "tools/io/file_io.h"

bool read_song_image_file(const std::string& path, std::vector<uint8_t>& image, std::string& error)
{
    return read_whole_file(path, image, error) && check_song_image_bytes(path, image, error);
}

bool check_song_image_bytes(const std::string& path, const std::vector<uint8_t>& image, std::string& error)
{
    if (auto fault = check_song_image(image.data(), image.size())) {
        error = fault_line(path, *fault);
        return false;
    }
    return true;
}

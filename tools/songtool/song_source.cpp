#include "tools/songtool/song_source.h"

#include "tools/io/file_io.h"
#include "tools/songtool/module_image.h"

bool SongSource::take(const std::string& arg, std::string& error)
{
    if (arg == "--embedded") {
        embedded_ = true;
        return true;
    }
    if (!path_.empty()) {
        error = "more than one image";
        return false;
    }
    path_ = arg;
    return true;
}

const uint8_t* SongSource::load(std::string& error)
{
    if (embedded_) {
        if (!embedded_song_image(file_image_)) {
            error = "not enough memory to unpack the embedded song";
            return nullptr;
        }
        return file_image_.data();
    }
    if (!read_image_file(path_, file_image_, error))
        return nullptr;
    return file_image_.data();
}

bool read_image_file(const std::string& path, std::vector<uint8_t>& image, std::string& error)
{
    return read_whole_file(path, image, error) && check_image_file(path, image, error);
}

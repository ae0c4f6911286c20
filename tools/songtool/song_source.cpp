/*
 * Holds the song a command names and loads its bytes into file_image_. On Windows it also checks
 * that songtool can decode every sample.
 */
#include "tools/songtool/song_source.h"

#include "tools/codecs/sample_codec.h"
#include "tools/image/image_reader.h"
#include "tools/io/file_io.h"
#include "tools/songtool/module_image.h"

bool SongSource::take(const std::string& arg, std::string& error)
{
    // --embedded may be repeated; only a second path is refused.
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
        // Any failure to unpack the embedded song is reported as a lack of memory.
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
    // The check only runs once the whole file has been read.
    return read_whole_file(path, image, error) && check_image_file(path, image, error);
}

#ifdef _WIN32
bool decodes_as_player(const std::string& name, const uint8_t* image, std::string& error)
{
    const ImageSong song = read_song_image(image).song;
    for (std::size_t i = 0; i < song.instruments.size(); ++i)
        for (std::size_t j = 0; j < song.instruments[i].samples.size(); ++j) {
            const ImageSample& sample = song.instruments[i].samples[j];
            // Only samples that carry codec bytes are checked, and the first one without a decoder
            // fails. Instruments are numbered from 1 and samples from 0, so "3.0" is the first
            // sample of the third instrument.
            if (!sample.codec_bytes.empty() && !has_decoder(sample.format_index)) {
                error = name + ": sample " + std::to_string(i + 1) + "." + std::to_string(j) + " is " +
                        codec_name(sample.format_index) +
                        ", which songtool.exe has no decoder for: render or export the song with songtool on Linux";
                return false;
            }
        }
    return true;
}
#else
// Other builds decode as the player does, so there is nothing to check.
bool decodes_as_player(const std::string&, const uint8_t*, std::string&)
{
    return true;
}
#endif

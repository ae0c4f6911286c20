// The song a command reads: an image file the user names, checked before
// anything reads it, or the song built into the player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SongSource {
public:
    // Takes an argument that names the song: --embedded or the image's path.
    // Returns false with error set when a song was named already.
    bool take(const std::string& arg, std::string& error);

    // Exactly one song was named.
    bool named() const { return embedded_ != !path_.empty(); }
    bool embedded() const { return embedded_; }
    const std::string& path() const { return path_; }
    // How messages name the song: its path, or "the embedded song".
    std::string name() const { return embedded_ ? "the embedded song" : path_; }

    // The image, checked when it comes from a file; nullptr with the one-line
    // error of read_image_file. The bytes live as long as the source.
    const uint8_t* load(std::string& error);
    // The size of the image that load gave.
    std::size_t image_size() const { return file_image_.size(); }

private:
    std::string path_;
    bool embedded_ = false;
    std::vector<uint8_t> file_image_;
};

// Reads the file at `path` as a song image and checks it. False with one line
// naming the file when it cannot be read ("PATH: why"), is no song image
// ("PATH: not an XM module or a song image", or that it is a module) or is a
// damaged one ("PATH: offset N: what is wrong").
bool read_image_file(const std::string& path, std::vector<uint8_t>& image, std::string& error);

// Whether every sample of the image decodes here as the player decodes it;
// false with one line naming the song and the first sample that does not.
// songtool.exe decodes with our own decoders rather than the system's codecs
// the Windows player uses, and has none for GSM or TrueSpeech: it refuses to
// render or export their samples as silence. On Linux songtool decodes with
// the player's own decoders, so a codec they lack is silent in both.
bool decodes_as_player(const std::string& name, const uint8_t* image, std::string& error);

// What the commands that turn an XM module into a song image share: the
// options that choose the samples' codecs, and the conversion with its
// one-line refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/convert/xm_convert.h"
#include "tools/xm/xm_module.h"

enum class OptionTaken { no, yes, refused };

// Takes --codec CODEC or --sample N=SETTINGS at args[i], moving i onto the
// value; `no` when args[i] is neither, `refused` with the error when its value
// is missing or wrong.
OptionTaken take_convert_option(const std::vector<std::string>& args, std::size_t& i, ConvertOptions& options,
                                std::string& error);

// What a file holds, told from how it begins: an XM module, a song image or a
// packed one, any of which may be damaged further on, or none of them.
enum class FileKind { module, image, packed, other };
FileKind file_kind(const std::vector<uint8_t>& bytes);

// Checks the bytes of the file `input` as a song image for the commands that
// take nothing else; a packed image is unpacked in place first. False with one
// line naming the file: what it is when it is no image, else "INPUT: offset N:
// what is wrong" for a damaged one (for a packed one, the offset in the packed
// bytes when the stream is damaged, else "INPUT (unpacked): offset N: ...").
bool check_image_file(const std::string& input, std::vector<uint8_t>& bytes, std::string& error);

// Reads the module in `bytes`, from the file `input`. False with the one line
// that names the file and what is wrong when it cannot: what the file is when
// it is no module, else the offset and the fault.
bool read_module(const std::string& input, const std::vector<uint8_t>& bytes, XmModule& module, std::string& error);
// Converts the module and writes and checks its image. False with the one
// line that names the file and what is wrong when the player cannot play it.
bool image_of_module(const std::string& input, const XmModule& module, const ConvertOptions& options,
                     Conversion& conversion, std::vector<uint8_t>& image, std::string& error);

// What a file's bytes give to play: a song image as it is, or the XM module
// in them converted.
struct FileImage {
    std::vector<uint8_t> image;
    bool converted = false;  // module and conversion hold the module's
    XmModule module;
    Conversion conversion;
};

// The song image the player library carries, unpacked as the player unpacks
// it. False when the system refuses the memory.
bool embedded_song_image(std::vector<uint8_t>& image);

// The image of a file's bytes, checked, or the module in them converted with
// the options. False with the one line naming `input` when it is neither a good
// image nor a module the player can play: "INPUT: not an XM module or a song
// image" for a file of another kind.
bool image_of_file(const std::string& input, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                   FileImage& result, std::string& error);

// The one line for a command whose song the system had no memory for.
inline std::string no_memory_line(const std::string& file)
{
    return file + ": not enough memory to load the song";
}

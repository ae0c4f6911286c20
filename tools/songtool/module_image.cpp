/*
 * Turns a file's bytes into a checked song image: it tells the kind of file from how it begins,
 * unpacks a packed image, checks an image, reads and converts an XM module, and copies the image
 * built into the player. check_image_file, read_module and image_of_file each ask file_kind first,
 * so a file of the wrong kind is refused with a line naming it before any deeper parsing.
 * image_of_file goes either through check_image_file or through read_module and then
 * image_of_module. Each failure leaves one line in error that starts with the input name.
 */
#include "tools/songtool/module_image.h"

#include <stdexcept>

#include "song/image_check.h"
#include "song/memory.h"
#include "song/song_image.h"
#include "song/unpack.h"
#include "tools/image/image_file.h"
#include "tools/image/image_writer.h"
#include "tools/pack/fault_text.h"
#include "tools/xm/xm_reader.h"

OptionTaken take_convert_option(const std::vector<std::string>& args, std::size_t& i, ConvertOptions& options,
                                std::string& error)
{
    const std::string& arg = args[i];
    // Any other argument returns no with i unchanged, so the caller can handle it.
    if (arg != "--codec" && arg != "--sample")
        return OptionTaken::no;
    // An option given as the last argument is refused without moving i.
    if (i + 1 == args.size()) {
        error = arg + " needs a value";
        return OptionTaken::refused;
    }
    const std::string& value = args[++i];
    if (arg == "--codec") {
        const auto codec = encodable_codec(value);
        if (!codec) {
            error = "unknown codec '" + value + "' (alaw, mulaw, msadpcm, ima, gsm)";
            return OptionTaken::refused;
        }
        // A repeated --codec keeps its last value.
        options.codec = *codec;
        return OptionTaken::yes;
    }
    std::string why;
    const auto setting = parse_sample_setting(value, why);
    if (!setting) {
        error = "--sample " + value + ": " + why;
        return OptionTaken::refused;
    }
    // Each --sample appends its setting, so repeated --sample options add up in the order given.
    options.samples.push_back(*setting);
    return OptionTaken::yes;
}

FileKind file_kind(const std::vector<uint8_t>& bytes)
{
    // The first test that matches decides, in this order: XM module, plain image, packed image.
    if (looks_like_xm(bytes.data(), bytes.size()))
        return FileKind::module;
    if (looks_like_song_image(bytes.data(), bytes.size()))
        return FileKind::image;
    if (is_packed_image(bytes.data(), bytes.size()))
        return FileKind::packed;
    return FileKind::other;
}

namespace {

// More than any song image holds: a header that claims it is refused before
// anything is allocated.
constexpr uint32_t largest_unpacked_image = 64u << 20;

bool unpack_image_file(const std::string& input, std::vector<uint8_t>& bytes, std::string& error)
{
    // The size that the packed header claims is checked against the limit before the buffer of
    // that size is allocated.
    const uint32_t size = unpacked_size(bytes.data(), bytes.size());
    if (size > largest_unpacked_image) {
        error = input + ": offset 4: the packed image claims " + std::to_string(size) +
                " bytes unpacked, more than a song image holds";
        return false;
    }
    // The buffer is exactly the claimed size, and unpack must fill it without a fault.
    std::vector<uint8_t> image(size);
    const UnpackResult result = unpack(bytes.data(), bytes.size(), image.data(), image.size());
    if (result.fault != UnpackFault::none) {
        error = input + ": offset " + std::to_string(result.offset) + ": packed image: " +
                unpack_fault_text(result.fault);
        return false;
    }
    // bytes are replaced only on success; on a failure the caller keeps the packed bytes.
    bytes = std::move(image);
    return true;
}

}  // namespace

bool check_image_file(const std::string& input, std::vector<uint8_t>& bytes, std::string& error)
{
    switch (file_kind(bytes)) {
    case FileKind::module:
        error = input + ": an XM module, not a song image (songtool convert makes one of it)";
        return false;
    case FileKind::other:
        error = input + ": not an XM module or a song image";
        return false;
    case FileKind::packed:
        // The unpacked bytes are checked under the name "INPUT (unpacked)" so that their offsets
        // are not taken for offsets in the packed file.
        return unpack_image_file(input, bytes, error) && check_song_image_bytes(input + " (unpacked)", bytes, error);
    case FileKind::image:
        break;
    }
    return check_song_image_bytes(input, bytes, error);
}

bool read_module(const std::string& input, const std::vector<uint8_t>& bytes, XmModule& module, std::string& error)
{
    switch (file_kind(bytes)) {
    case FileKind::image:
    case FileKind::packed:
        error = input + ": a song image already, not an XM module";
        return false;
    case FileKind::other:
        error = input + ": not an XM module";
        return false;
    case FileKind::module:
        break;
    }
    // read_xm returns a fault only when it cannot read the module, and fault_line turns that fault
    // into the one line.
    if (const auto fault = read_xm(bytes.data(), bytes.size(), module)) {
        error = fault_line(input, *fault);
        return false;
    }
    return true;
}

bool image_of_module(const std::string& input, const XmModule& module, const ConvertOptions& options,
                     Conversion& conversion, std::vector<uint8_t>& image, std::string& error)
{
    // Refusals thrown as invalid_argument by the conversion or the writer become the one line;
    // other exceptions pass to the caller.
    try {
        conversion = convert_xm(module, options);
        image = write_song_image(conversion.song);
    } catch (const std::invalid_argument& refusal) {
        error = input + ": " + refusal.what();
        return false;
    }
    // The converted image must pass the same check as an image read from a file.
    if (const auto fault = check_song_image(image.data(), image.size())) {
        error = input + ": the converted image fails its check at offset " + std::to_string(fault->offset) + ": " +
                fault->message;
        return false;
    }
    return true;
}

bool image_of_file(const std::string& input, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                   FileImage& result, std::string& error)
{
    // converted is set first; a file that is not a module is copied and checked, which unpacks a
    // packed one within result.image.
    result.converted = file_kind(bytes) == FileKind::module;
    if (!result.converted) {
        result.image = bytes;
        return check_image_file(input, result.image, error);
    }
    return read_module(input, bytes, result.module, error) &&
           image_of_module(input, result.module, options, result.conversion, result.image, error);
}

bool embedded_song_image(std::vector<uint8_t>& image)
{
    // Null when no memory was given; otherwise image_size bytes are copied out and the buffer goes
    // back through mem_free.
    uint8_t* unpacked = unpack_song_image();
    if (!unpacked)
        return false;
    image.assign(unpacked, unpacked + embedded_song().image_size);
    mem_free(unpacked);
    return true;
}

/*
 * Writes a song image packed, or with --unpack as a plain image, taking it from a file or, with
 * --embedded, from the song built into the player. Arguments go either to -o and --unpack or to a
 * SongSource, which names the input and later loads it. The loaded bytes serve as the plain image:
 * with --unpack they are written as they are, otherwise pack_image packs them first. Last comes
 * one line with the written size and the unpacked size.
 */
#include <iostream>

#include "song/unpack.h"
#include "tools/io/file_io.h"
#include "tools/pack/packer.h"
#include "tools/songtool/commands.h"
#include "tools/songtool/song_source.h"

namespace {

const char* const pack_help =
    "usage: songtool pack IMAGE -o OUT [--unpack]\n"
    "Writes IMAGE packed, as the player carries its song, or with --unpack the\n"
    "plain image of a packed one. Every songtool command reads packed images as\n"
    "well as plain ones. IMAGE may be --embedded, the song built into the player.\n"
    "OUT is written whole or not at all; a damaged packed image is refused with\n"
    "\"IMAGE: offset N: what is wrong\".\n";

}  // namespace

int pack_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << pack_help;
        return 0;
    }
    SongSource source;
    std::string output;
    bool unpacked = false;
    std::string error;
    // Parsing stops at the first error, whether it comes from here or from source.take.
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        // A trailing -o with no value falls through to the option test and is refused as unknown.
        if (args[i] == "-o" && i + 1 < args.size())
            output = args[++i];
        else if (args[i] == "--unpack")
            unpacked = true;
        else if (args[i].starts_with("-") && args[i] != "--embedded")
            error = "unknown option " + args[i];
        else
            source.take(args[i], error);
    }
    // The input and an output are both required once the arguments parsed without error.
    if (error.empty() && (!source.named() || output.empty()))
        error = "expected IMAGE -o OUT";
    if (!error.empty()) {
        std::cerr << "songtool pack: " << error << " (see songtool pack --help)\n";
        return 1;
    }
    const uint8_t* image = source.load(error);
    if (!image) {
        std::cerr << error << '\n';
        return 1;
    }
    const std::vector<uint8_t> plain(image, image + source.image_size());
    // The output is always made from the plain bytes: the same bytes again for --unpack, or those
    // bytes packed.
    const std::vector<uint8_t> written = unpacked ? plain : pack_image(plain);
    if (!write_whole_file(output, written.data(), written.size(), error)) {
        std::cerr << error << '\n';
        return 1;
    }
    std::cout << output << ": " << written.size() << " bytes, " << (unpacked ? "unpacked" : "packed") << " from "
              << source.name() << " (" << plain.size() << " bytes unpacked)\n";
    return 0;
}

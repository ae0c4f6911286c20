/*
 * Runs songtool's validate command: it reads and checks one image file and prints either a summary
 * or the error line.
 */
#include <iostream>

#include "tools/songtool/commands.h"
#include "tools/songtool/song_source.h"

namespace {

const char* const validate_help =
    "usage: songtool validate IMAGE\n"
    "Checks that IMAGE is a well-formed song image the player can load.\n"
    "Prints one line and exits 0 when it is; otherwise prints one line on stderr\n"
    "and exits 1: \"IMAGE: offset N: what is wrong\" for a damaged image, or what\n"
    "the file is when it is no song image, such as\n"
    "\"IMAGE: not an XM module or a song image\".\n";

}  // namespace

int validate_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << validate_help;
        return 0;
    }
    // Exactly one argument is accepted; a lone --help or -h has already been handled above.
    if (args.size() != 1) {
        std::cerr << "songtool validate: expected one IMAGE argument (see songtool validate --help)\n";
        return 1;
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!read_image_file(args[0], image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    // Bytes 6 to 8 of the image are printed as the channel, pattern and instrument counts, each 0
    // to 255. They are only read after read_image_file has accepted the image.
    std::cout << args[0] << ": valid song image, " << image.size() << " bytes, " << unsigned(image[6])
              << " channels, " << unsigned(image[7]) << " patterns, " << unsigned(image[8]) << " instruments\n";
    return 0;
}

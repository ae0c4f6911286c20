#include <iostream>

#include "tools/image/image_file.h"
#include "tools/songtool/commands.h"

namespace {

const char* const validate_help =
    "usage: songtool validate IMAGE\n"
    "Checks that IMAGE is a well-formed song image the player can load.\n"
    "Prints one line and exits 0 when it is; otherwise prints\n"
    "\"IMAGE: offset N: what is wrong\" on stderr and exits 1.\n";

}  // namespace

int validate_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << validate_help;
        return 0;
    }
    if (args.size() != 1) {
        std::cerr << "songtool validate: expected one IMAGE argument (see songtool validate --help)\n";
        return 1;
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!read_song_image_file(args[0], image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    std::cout << args[0] << ": valid song image, " << image.size() << " bytes, " << unsigned(image[6])
              << " channels, " << unsigned(image[7]) << " patterns, " << unsigned(image[8]) << " instruments\n";
    return 0;
}

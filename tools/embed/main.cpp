// Build step: checks a song image and writes it out as a C++ source file that
// defines the program's embedded song.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/image/image_file.h"
#include "tools/io/file_io.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: embed_image IMAGE OUT.cpp\n";
        return 2;
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!read_song_image_file(argv[1], image, error)) {
        std::cerr << error << '\n';
        return 1;
    }

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by embed_image.\n"
        << "#include \"song/song_image.h\"\n\n"
        << "alignas(16) extern const uint8_t SongImage[" << image.size() << "] = {";
    for (std::size_t i = 0; i < image.size(); ++i)
        out << (i % 20 == 0 ? "\n    " : " ") << unsigned(image[i]) << ',';
    out << "\n};\nextern const std::size_t SongImageSize = " << image.size() << ";\n";
    const std::string source = out.str();
    if (!write_whole_file(argv[2], source.data(), source.size(), error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}

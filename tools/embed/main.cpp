// Build step: checks a song image and writes it out as a C++ source file that
// defines the program's embedded song.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/image/image_file.h"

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

    const std::string out_path = argv[2];
    const std::string temp_path = out_path + ".tmp";
    {
        std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
        out << "// Generated from " << argv[1] << " by embed_image.\n"
            << "#include \"song/song_image.h\"\n\n"
            << "alignas(16) extern const uint8_t SongImage[" << image.size() << "] = {";
        for (std::size_t i = 0; i < image.size(); ++i)
            out << (i % 20 == 0 ? "\n    " : " ") << unsigned(image[i]) << ',';
        out << "\n};\nextern const std::size_t SongImageSize = " << image.size() << ";\n";
        if (!out) {
            std::cerr << temp_path << ": cannot write\n";
            return 1;
        }
    }
    if (std::rename(temp_path.c_str(), out_path.c_str()) != 0) {
        std::cerr << out_path << ": cannot write\n";
        return 1;
    }
    return 0;
}

// Writes the composed song image to the path given (assets/song.img).
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "tools/compose/song.h"

// Exactly one argument, the output path, is accepted; anything else exits with status 2, apart
// from the status 1 used when composing or writing fails.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: compose_song OUT.img\n";
        return 2;
    }
    std::vector<uint8_t> image;
    try {
        image = compose_song();
    } catch (const std::exception& error) {
        std::cerr << "compose_song: " << error.what() << '\n';
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    // The tests run left to right, so fclose is reached only after the open and a full write
    // succeeded; its result matters because buffered bytes are flushed there.
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
        std::cerr << argv[1] << ": cannot write\n";
        return 1;
    }
    return 0;
}

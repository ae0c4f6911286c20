// Writes the placeholder song image to the path given.
#include <cstdio>
#include <iostream>

#include "tools/placeholder/placeholder_song.h"

// Exits with 2 on a usage error, which sets it apart from the 1 that a failed write returns.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_placeholder_song OUT.img\n";
        return 2;
    }
    const std::vector<uint8_t> image = build_placeholder_song();
    std::FILE* out = std::fopen(argv[1], "wb");
    // A failed open, a short write and a failed close each count as failure, since fclose can
    // report a write that failed late.
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
        std::cerr << argv[1] << ": cannot write\n";
        return 1;
    }
    return 0;
}

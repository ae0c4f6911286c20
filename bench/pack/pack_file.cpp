// Packs a file as the player's image is packed and prints the packed size:
//   pack_file IN [OUT]   (OUT: where to write the packed bytes)
#include <iostream>
#include <string>
#include <vector>

#include "tools/io/file_io.h"
#include "tools/pack/packer.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: pack_file IN [OUT]\n";
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(argv[1], bytes, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    const std::vector<uint8_t> packed = pack_image(bytes);
    if (argc == 3 && !write_whole_file(argv[2], packed.data(), packed.size(), error)) {
        std::cerr << error << '\n';
        return 1;
    }
    std::cout << packed.size() << '\n';
    return 0;
}

// A player of a song made from a stub with no compiler: the payload written
// into the stub's player and the whole packed by the stub's loader, as
// make windows and make player ship their players.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/exe/player_stub.h"

struct SongProgram {
    std::vector<uint8_t> bytes;
    std::string banner;    // as the program prints it
    bool settled = true;   // false: the banner's size line never matched the program's size
};

// The program around the image. banner_for gives the banner of a program of
// the given size (a banner that states no size ignores it): the program is
// made again until the banner states the size of the program it is in.
// Throws an InputFault where the stub cannot hold the song.
SongProgram song_program(const PlayerStub& stub, const std::vector<uint8_t>& image,
                         const std::function<std::string(std::size_t program_bytes)>& banner_for);

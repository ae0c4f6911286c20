// The payload of a player built without a song, the stub songtool exe makes
// players from: the header alone ("MGSP", no banner, no image). The link puts
// its section last, where songtool exe lets it grow around a song
// (cmake/song-section-*.ld). song/song_image.h declares it; it is defined
// here first, with its section.
#include <cstdint>

__attribute__((section(".song"), used)) extern const uint8_t song_payload[12] = {'M', 'G', 'S', 'P'};

// The payload of a player built without a song, the stub songtool exe makes
// players from: the header alone, no banner and no image. The link puts its
// section last, where songtool exe lets it grow around a song
// (cmake/song-section-*.ld).
#include "song/song_image.h"

__attribute__((section(".song"), used)) extern const uint8_t song_payload[song_payload_header_bytes] = {
    song_payload_magic[0], song_payload_magic[1], song_payload_magic[2], song_payload_magic[3]};

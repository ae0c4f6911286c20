// A song, the embedded one by default, as the player renders it offline: the
// stream every recording of a player is compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tests/support/embedded_image.h"

// Whole blocks at 44100 Hz, interleaved stereo, left first: at least `frames`.
inline std::vector<int16_t> render_song_image(const std::vector<uint8_t>& image, std::size_t frames)
{
    audio_configure(44100);
    Song* song = song_load(image.data());
    offline_start(song, starting_global_volume);
    std::vector<int16_t> stream;
    while (stream.size() < 2 * frames) {
        const int16_t* block = offline_render_block();
        stream.insert(stream.end(), block, block + 2 * audio.block_frames);
    }
    playback_stop();
    song_free(song);
    return stream;
}

inline std::vector<int16_t> render_embedded_song(std::size_t frames)
{
    return render_song_image(embedded_image(), frames);
}

#include <cstdio>

#include "app/banner.h"
#include "output/audio.h"
#include "output/playback.h"
#include "platform/keyboard.h"
#include "replay/sequencer.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/song_image.h"

namespace {

constexpr uint32_t output_rate = 44100;
// The exit status when the system refuses the memory for the song or its
// buffers; closing the device gives 0 or 2.
constexpr int no_memory_status = 1;
// A player built without a song, as songtool exe finds it, has nothing to play.
constexpr int no_song_status = 1;

}  // namespace

int main()
{
    print_banner();
    if (!embedded_song().image_size) {
        std::fputs("marigaunt: this player carries no song; songtool exe puts one in\n", stderr);
        return no_song_status;
    }
    audio_open(output_rate);
    // The song model holds everything it needs from the image, so the
    // unpacked image goes as soon as it is loaded.
    uint8_t* image = unpack_song_image();
    Song* song = image ? song_load(image) : nullptr;
    mem_free(image);
    if (!song || !playback_start(song, starting_global_volume)) {
        std::fputs("marigaunt: not enough memory to play the song\n", stderr);
        song_free(song);
        audio_close();
        return no_memory_status;
    }
    wait_for_escape();
    // The render thread reads the song: it ends, once no block is half
    // rendered, before the song is released.
    wait_while_rendering();
    playback_stop();
    song_free(song);
    return audio_close();
}

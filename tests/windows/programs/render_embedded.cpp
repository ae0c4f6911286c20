// Renders the embedded song offline, as the player would send it to the
// device, and writes the first N blocks as raw 16-bit stereo frames to
// standard output: the Windows build's sound, for comparison with Linux's.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tests/support/embedded_image.h"

int main(int argc, char** argv)
{
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 0;
    _setmode(_fileno(stdout), _O_BINARY);
    audio_configure(44100);
    Song* song = song_load(embedded_image().data());
    offline_start(song, starting_global_volume);
    for (int i = 0; i < blocks; ++i)
        std::fwrite(offline_render_block(), 4, static_cast<std::size_t>(audio.block_frames), stdout);
    playback_stop();
    song_free(song);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

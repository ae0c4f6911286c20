#include "output/playback.h"

#include <atomic>

#include "replay/sequencer.h"

namespace {

std::atomic<bool> rendering{false};

}  // namespace

void playback_start(Song* song, int32_t global_volume)
{
    song_start(song, global_volume);
}

void playback_stop() {}

void wait_while_rendering()
{
    while (rendering.load())
        ;
}

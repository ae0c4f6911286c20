#include "output/playback.h"

#include <atomic>

namespace {

std::atomic<bool> rendering{false};

}  // namespace

void playback_start(Song*, int32_t) {}

void playback_stop() {}

void wait_while_rendering()
{
    while (rendering.load())
        ;
}

// Every module of the player back in its state at program start, so that a
// test starts clean whatever the tests before it left behind.
#pragma once

#include "mixer/mixer.h"
#include "output/audio.h"
#include "output/playback.h"
#include "replay/replayer.h"

inline void reset_engine()
{
    playback_reset();
    audio_reset();
    replay_reset();
    mixer_reset();
}

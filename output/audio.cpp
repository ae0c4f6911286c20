#include "output/audio.h"

void audio_open(uint32_t) {}

int audio_close()
{
    return 0;
}

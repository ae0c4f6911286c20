#include "output/audio.h"

#include "mixer/mixer.h"

uint32_t sample_rate;

void audio_open(uint32_t rate)
{
    audio_configure(rate);
}

void audio_configure(uint32_t rate)
{
    sample_rate = rate;
    mixer_configure(rate);
}

int audio_close()
{
    return 0;
}

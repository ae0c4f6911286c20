// The instruments of the composed song: fourteen synthesised sounds, then
// empty instruments up to the song's instrument count.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/image/image_writer.h"

// Instrument numbers as pattern cells name them.
enum Sound : uint8_t {
    kick = 1,     // pitch-swept sine; higher notes make toms
    snare,        // tone and noise burst over a looped noise tail
    hihat,        // high looped noise, short envelope
    noise,        // looped noise: crashes, risers, wind
    bass,         // saw whose brightness falls over the first cycles
    square,       // 50% pulse for arpeggios
    pulse,        // 25% pulse lead
    saw,          // bright saw lead
    pad,          // slow pulse-width-modulated pad
    bell,         // FM pluck that settles into a soft tone
    triangle,     // soft triangle for sub bass and flute lines
    choir,        // vowel-shaped cycle with a slow swell
    minor_chord,  // a just minor triad in one cycle, gated in sixteenths
    major_chord,  // a just major triad in one cycle, gated in sixteenths
};

inline constexpr int sound_count = 14;
inline constexpr int instrument_count = 31;

// All instruments; the noise loop is `noise_length` samples long, so that its
// length can take up whatever the image leaves free.
std::vector<ImageInstrument> make_instruments(uint32_t noise_length);

// One pass of a song rendered and watched tick by tick: what a musician who
// knows the song from a tracker needs to hear about how the player plays it.
#pragma once

#include <cstdint>
#include <map>
#include <set>

struct PlaybackSurvey {
    uint64_t frames = 0;      // one pass, or up to the limit
    bool came_round = false;  // false when the limit cut the pass short
    std::map<int32_t, uint64_t> ticks_at_bpm;  // ticks played at each tempo
    // Frames in which some voice plays a sample but is silent because its
    // volume is so low that both its gains come to 0, while the channel's
    // volume, envelope, fade-out and the global volume are all above 0: a
    // tracker would still play it, quietly.
    uint64_t quiet_cut_frames = 0;
    std::set<unsigned> quiet_cut_instruments;  // 1-based
    // The loudest of those voices as a tracker plays it, as a share of full
    // level: its volume, envelope, fade-out and the global volume, each as a
    // share of its largest value.
    double loudest_quiet_cut = 0;
    int32_t peak = 0;              // largest magnitude of a 16-bit output sample
    uint64_t full_scale_samples = 0;  // output samples at -32768 or 32767
};

// Renders the image (which must pass check_song_image) once round, or for
// max_frames at most, with the player's own block renderer. Throws
// std::bad_alloc when the system refuses the memory for the song.
PlaybackSurvey survey_playback(const uint8_t* image, uint64_t max_frames);

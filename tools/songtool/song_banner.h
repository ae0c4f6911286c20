// The banner a player built around a converted module prints, made from the
// module itself when its maker gives no banner of their own: the same shape
// as the built-in one (name, running time, size), with the codecs added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct BannerFacts {
    std::string title;    // the module's song name; the file's name stands in when it is blank
    std::string tracker;  // what wrote the module, as the module says
    std::string source;   // the module's file name
    uint64_t pass_frames = 0;  // one pass at 44100 Hz
    bool came_round = true;    // false: the pass is longer than pass_frames
    std::size_t image_bytes = 0;
    std::map<std::string, unsigned> codecs;  // codec name -> samples stored with it
};

std::string song_banner(const BannerFacts& facts);

// The per-sample choices of a conversion, as songtool convert --sample takes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A --sample setting: one sample of an instrument, or all of its samples.
struct SampleSetting {
    unsigned instrument = 0;         // 1-based, as trackers number them
    std::optional<unsigned> sample;  // 0-based within the instrument
    std::optional<uint8_t> codec;
    std::optional<uint8_t> gain;       // 0..255: the player amplifies by (gain + 16) / 16
    std::optional<uint8_t> crossfade;  // 0..100 percent of the loop
};

// Parses "N=SETTINGS": N is INSTRUMENT or INSTRUMENT.SAMPLE, SETTINGS a comma-separated
// list of a codec name, gain=G and crossfade=P. On failure sets error.
std::optional<SampleSetting> parse_sample_setting(std::string_view text, std::string& error);

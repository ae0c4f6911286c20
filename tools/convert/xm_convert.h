// Turning a FastTracker 2 module into a song image description: patterns,
// instruments and samples mapped onto what the player plays, each sample
// encoded with its codec and measured against the module's own data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/codecs/sample_codec.h"
#include "tools/convert/sample_setting.h"
#include "tools/image/image_writer.h"
#include "tools/xm/xm_module.h"

struct ConvertOptions {
    uint8_t codec = codec_alaw;
    std::vector<SampleSetting> samples;  // a later setting wins over an earlier one
};

struct SampleReport {
    unsigned instrument = 0;  // 1-based
    unsigned sample = 0;      // 0-based
    std::string name;
    std::string left_out;  // why the sample stores no data ("empty", "unused"); empty when it does
    uint8_t codec = 0;
    uint8_t gain = 0;
    uint8_t crossfade = 0;
    uint32_t module_bytes = 0;  // what its data takes in the module
    uint32_t sample_count = 0;  // samples stored, after cutting what follows the loop
    uint32_t image_bytes = 0;   // its compressed block, block header included
    double snr = 0;             // of the decoded codec data against the module's samples, in dB
};

struct Conversion {
    ImageSong song;
    std::vector<SampleReport> samples;
    std::vector<std::string> warnings;  // where the image will not sound as the module does
    std::vector<std::string> notes;     // what was left out because it is never heard
};

// Throws std::invalid_argument with a one-line reason when the module cannot
// be stored or a setting names a sample the module does not have.
Conversion convert_xm(const XmModule& module, const ConvertOptions& options);

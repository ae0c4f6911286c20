// ALSA configurations of the tests' own in place of the machine's, for the
// object's lifetime.
#pragma once

#include <fstream>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

class AlsaConfiguration {
public:
    explicit AlsaConfiguration(const std::string& text) : environment_({{"ALSA_CONFIG_PATH", write(text)}}) {}

private:
    std::string write(const std::string& text)
    {
        const std::string file = folder_.file("asound.conf");
        std::ofstream{file} << text;
        return file;
    }

    TempFolder folder_;
    ScopedEnvironment environment_;
};

// ALSA finds no "default" PCM, so the sound device falls back to its silent
// clock whatever the machine has.
class NoSoundDevice : public AlsaConfiguration {
public:
    NoSoundDevice() : AlsaConfiguration("") {}
};

// "default" is ALSA's null PCM: a real ALSA device that needs no sound card, as
// in containers and CI, and discards what it plays. It takes whatever it is
// given at once and has no clock of its own.
class NullSoundDevice : public AlsaConfiguration {
public:
    NullSoundDevice() : AlsaConfiguration("pcm.!default { type null }\n") {}
};

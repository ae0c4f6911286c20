// Makes ALSA find no "default" PCM for the object's lifetime, so the sound
// device falls back to its silent clock whatever the machine has.
#pragma once

#include <fstream>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

class NoSoundDevice {
public:
    NoSoundDevice() : environment_({{"ALSA_CONFIG_PATH", empty_configuration()}}) {}

private:
    std::string empty_configuration()
    {
        const std::filesystem::path file = folder_.path() / "asound.conf";
        std::ofstream{file};
        return file.string();
    }

    TempFolder folder_;
    ScopedEnvironment environment_;
};

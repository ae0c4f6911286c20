// What a module's envelope may hold that a song image's may not: levels above
// 64, and a sustain or loop on points the envelope does not have.
#pragma once

#include <string>
#include <vector>

#include "tools/xm/xm_module.h"

// Where a conversion tells what it changed: warnings where the image sounds
// different from the module, notes where it leaves out what is never heard.
struct ConversionRemarks {
    std::vector<std::string>& warnings;
    std::vector<std::string>& notes;
};

// The envelope within the image's limits; `name` ("instrument 3 volume
// envelope") says whose it is in the remarks.
XmEnvelope limited_envelope(XmEnvelope envelope, const std::string& name, const ConversionRemarks& remarks);

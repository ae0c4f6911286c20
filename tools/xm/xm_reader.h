// Reading FastTracker 2 modules (XM version 0x0102 and later) from untrusted bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "song/input_fault.h"
#include "tools/xm/xm_module.h"

// Reads a whole XM file. On failure returns the first fault and leaves module
// in an unspecified state. Tolerates what real trackers write and players
// play (other header sizes, short instrument headers, empty patterns, loops
// past the sample end, files cut short, instruments of more than 16 samples)
// and records in module.warnings whatever it had to change.
std::optional<InputFault> read_xm(const uint8_t* data, std::size_t size, XmModule& module);

// True when the bytes begin as an XM module does: with its signature, which
// the reader compares up to the colon and in any case.
bool looks_like_xm(const uint8_t* data, std::size_t size);

// GSM 06.10 full-rate encoding in the 65-byte two-frame blocks that wave
// files use, through libgsm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The last block is filled up with silence: the decoder takes whole blocks only.
std::vector<uint8_t> gsm_encode_samples(const int16_t* samples, std::size_t count);

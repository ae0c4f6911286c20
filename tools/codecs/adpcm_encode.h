// Encoders for the two 4-bit ADPCM sample formats, block by block as the
// source format table lays them out (256-byte blocks, mono). Each block's
// header values are searched for the ones that give the least squared error
// over the whole block; within a block every code is the one whose decoded
// value lies nearest the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Microsoft ADPCM with the standard seven coefficient pairs, 500 samples per
// block. The last block holds only the codes it needs.
std::vector<uint8_t> ms_adpcm_encode(const int16_t* samples, std::size_t count);

// IMA (DVI) ADPCM, 505 samples per block. The last block holds only the codes
// it needs.
std::vector<uint8_t> ima_adpcm_encode(const int16_t* samples, std::size_t count);

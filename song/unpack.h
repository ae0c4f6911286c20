// Packed song images: the player carries its image packed and unpacks it once
// at start-up. docs/packed-image.md describes the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// A packed song image: a header of packed_header_bytes (magic and the unpacked
// size), then the coded stream.
inline constexpr std::size_t packed_header_bytes = 8;
inline constexpr uint8_t packed_magic[4] = {'M', 'G', 'Z', 1};

// True when the bytes start with the packed magic.
bool is_packed_image(const uint8_t* bytes, std::size_t size);

// The size the packed bytes unpack to, from their header; 0 when there is no
// whole header or no magic.
uint32_t unpacked_size(const uint8_t* packed, std::size_t packed_size);

enum class UnpackFault : uint8_t {
    none,
    not_packed,      // no whole header, or no magic
    wrong_size,      // the header's unpacked size is not the size asked for
    bad_settings,    // the stream's settings byte is out of range
    truncated,       // the bytes end before the output is full
    bad_distance,    // a copy from before the start of the output
    bad_length,      // a copy past the end of the output
    trailing_bytes,  // bytes left over once the output is full
    unclean_end,     // the coder does not end on the value the packer leaves
};

struct UnpackResult {
    UnpackFault fault;
    uint32_t offset;  // in the packed bytes: where the decoder was reading when it found the fault
};

// Unpacks into out, exactly out_size bytes (unpacked_size's value). Whatever
// the bytes, it reads nothing outside the packed bytes and writes nothing
// outside out; after a fault, what out holds is unspecified. It allocates
// nothing: its probabilities (packed_model::probability_count of 16 bits,
// 17,460 bytes) live on the stack.
UnpackResult unpack(const uint8_t* packed, std::size_t packed_size, uint8_t* out, std::size_t out_size);

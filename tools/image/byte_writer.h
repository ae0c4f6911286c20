// Little-endian values in a growing file image: appended at its end, or set
// at their field's offset in a section appended zero-filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline void set_u16(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

inline void set_u32(uint8_t* at, uint32_t v)
{
    set_u16(at, v & 0xFFFF);
    set_u16(at + 2, v >> 16);
}

inline void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// Appends `bytes` zero bytes and returns where they start, valid until out
// grows again.
inline uint8_t* add_section(std::vector<uint8_t>& out, std::size_t bytes)
{
    out.resize(out.size() + bytes);
    return out.data() + out.size() - bytes;
}

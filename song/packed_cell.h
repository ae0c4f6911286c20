// The packed form of a pattern cell: a mask byte and the values it names, or a
// note byte followed by the four other values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "song/image_layout.h"
#include "song/song.h"

// Bytes a packed cell takes, judged from its first byte.
inline std::size_t packed_cell_size(uint8_t first)
{
    if (first & image_layout::cell_mask_flag)
        return 1 + std::popcount(static_cast<unsigned>(first & 0x1F));
    return 5;
}

// Unpacks the cell at p into cell and returns the position after it.
inline const uint8_t* unpack_cell(const uint8_t* p, PatternCell* cell)
{
    uint8_t values[5] = {};
    const uint8_t first = *p++;
    if (first & image_layout::cell_mask_flag) {
        for (int field = 0; field < 5; ++field)
            if (first & (1u << field))
                values[field] = *p++;
    } else {
        values[0] = first;
        for (int field = 1; field < 5; ++field)
            values[field] = *p++;
    }
    if (values[1] > image_layout::max_instrument_number)
        values[1] = 0;
    *cell = PatternCell{values[0], values[1], values[2], values[3], values[4]};
    return p;
}

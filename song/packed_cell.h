// The packed form of a pattern cell: a mask byte and the values it names, or a
// note byte followed by the four other values. Song images and tracker modules
// pack cells alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/image_layout.h"
#include "song/song.h"

// Bytes a packed cell takes, judged from its first byte.
inline std::size_t packed_cell_size(uint8_t first)
{
    static_assert(image_layout::cell_value_bits == 0x1F);
    // The five mask bits counted by a table of nibbles in one constant: a
    // build for processors without a population count instruction would
    // call the library for std::popcount, on every cell of every pattern.
    if (first & image_layout::cell_mask_flag) {
        const unsigned bits = first & image_layout::cell_value_bits;
        return 1 + ((0x4332322132212110ull >> (4 * (bits & 15))) & 15) + (bits >> 4);
    }
    return image_layout::cell_values;
}

// The values of the packed cell at p as they stand; p holds the
// packed_cell_size bytes of the cell.
inline PatternCell read_packed_cell(const uint8_t* p)
{
    uint8_t values[image_layout::cell_values] = {};
    const uint8_t first = *p++;
    if (first & image_layout::cell_mask_flag) {
        for (int field = 0; field < image_layout::cell_values; ++field)
            if (first & (1u << field))
                values[field] = *p++;
    } else {
        values[0] = first;
        for (int field = 1; field < image_layout::cell_values; ++field)
            values[field] = *p++;
    }
    return PatternCell{values[0], values[1], values[2], values[3], values[4]};
}

// Unpacks the cell of a song image at p into cell, as the player reads it,
// and returns the position after it.
inline const uint8_t* unpack_cell(const uint8_t* p, PatternCell* cell)
{
    *cell = read_packed_cell(p);
    if (cell->instrument > image_layout::max_instrument_number)
        cell->instrument = 0;
    return p + packed_cell_size(*p);
}

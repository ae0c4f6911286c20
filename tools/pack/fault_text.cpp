/*
 * Maps each UnpackFault to a fixed sentence for a tool's fault line. Each text is a string
 * literal, so callers never free it and it stays valid for the life of the program.
 */
#include "tools/pack/fault_text.h"

const char* unpack_fault_text(UnpackFault fault)
{
    switch (fault) {
    case UnpackFault::none:
        return "no fault";
    case UnpackFault::not_packed:
        return "not a packed song image (no packed header)";
    case UnpackFault::wrong_size:
        return "the packed header's unpacked size is not the size expected";
    case UnpackFault::bad_settings:
        return "the packed stream's settings byte is out of range";
    case UnpackFault::truncated:
        return "the packed stream ends before the image is complete";
    case UnpackFault::bad_distance:
        return "the packed stream copies from before the start of the image";
    case UnpackFault::bad_length:
        return "the packed stream copies past the end of the image";
    case UnpackFault::trailing_bytes:
        return "the packed stream goes on after the image is complete";
    case UnpackFault::unclean_end:
        return "the packed stream does not end as a packer leaves it";
    }
    // Reached only by a value outside the listed cases, such as one cast from an out-of-range
    // integer.
    return "unknown fault";
}

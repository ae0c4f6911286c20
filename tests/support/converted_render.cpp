/*
 * Reads an XM module, converts it with default settings into a song image, and renders the
 * requested frames of that image into one interleaved stereo vector.
 */
#include "tests/support/converted_render.h"

#include <stdexcept>

#include "tools/convert/xm_convert.h"
#include "tools/render/song_render.h"
#include "tools/xm/xm_reader.h"

std::vector<int16_t> render_converted(const std::vector<uint8_t>& module, uint64_t frames)
{
    XmModule read;
    if (const std::optional<InputFault> fault = read_xm(module.data(), module.size(), read))
        throw std::invalid_argument(fault_line("module", *fault));
    // The empty braces pass default conversion settings.
    const std::vector<uint8_t> image = write_song_image(convert_xm(read, {}).song);
    std::vector<int16_t> out;
    out.reserve(frames * 2);
    render_song(image.data(), {0, frames}, [&](const int16_t* block, std::size_t count) {
        // count is in frames, so 2 * count samples are appended, left and right interleaved.
        out.insert(out.end(), block, block + 2 * count);
        return true;
    });
    return out;
}

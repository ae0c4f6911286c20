/*
 * Loads a module into a fresh libxmp context and plays it one tick at a time at 44100 Hz. Each
 * tick's 16-bit stereo buffer is appended to the render and its length in frames recorded, until
 * enough frames are gathered or libxmp stops playing. The context is freed by its owning pointer
 * on every return or throw.
 */
#include "tests/support/libxmp_render.h"

#include <memory>
#include <type_traits>
#include <stdexcept>
#include <xmp.h>

LibxmpRender render_with_libxmp(const std::vector<uint8_t>& module, uint64_t frames)
{
    // The custom deleter frees the context even when a load or start failure throws below.
    const std::unique_ptr<std::remove_pointer_t<xmp_context>, void (*)(xmp_context)> context(xmp_create_context(),
                                                                                             xmp_free_context);
    if (xmp_load_module_from_memory(context.get(), module.data(), long(module.size())) != 0)
        throw std::runtime_error("libxmp cannot load the module");
    if (xmp_start_player(context.get(), 44100, 0) != 0) {
        // The module is loaded by now, so it is released before the throw.
        xmp_release_module(context.get());
        throw std::runtime_error("libxmp cannot play the module");
    }
    // libxmp's own defaults are 70% separation; linear interpolation is set
    // rather than assumed.
    xmp_set_player(context.get(), XMP_PLAYER_MIX, 100);
    xmp_set_player(context.get(), XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    LibxmpRender render;
    // The last tick overshoots the requested length, so room is kept for a few thousand more
    // samples.
    render.frames.reserve(frames * 2 + 4096);
    xmp_frame_info info;
    // A tick at a time; libxmp starts over at the end of the song.
    while (render.frames.size() < frames * 2 && xmp_play_frame(context.get()) == 0) {
        xmp_get_frame_info(context.get(), &info);
        const auto* samples = static_cast<const int16_t*>(info.buffer);
        // buffer_size is in bytes: e.g. 3528 bytes are 1764 int16 samples and 882 stereo frames,
        // hence /2 here and /4 below.
        render.frames.insert(render.frames.end(), samples, samples + info.buffer_size / 2);
        render.tick_frames.push_back(uint32_t(info.buffer_size / 4));
    }
    xmp_end_player(context.get());
    xmp_release_module(context.get());
    return render;
}

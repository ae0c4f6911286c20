#include "tests/fuzz/fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/image_check.h"
#include "song/song.h"
#include "song/unpack.h"
#include "tests/support/engine_reset.h"
#include "tools/codecs/sample_codec.h"
#include "tools/convert/xm_convert.h"
#include "tools/image/image_writer.h"
#include "tools/pack/fault_text.h"
#include "tools/pack/packer.h"
#include "tools/report/effect_differences.h"
#include "tools/xm/xm_reader.h"

namespace {

// 20 ms blocks at the tools' rate: enough ticks for the first rows' notes,
// effects and envelopes, few enough to keep thousands of runs a second.
constexpr uint32_t render_rate = 44100;
constexpr int render_blocks = 12;

// The largest block a packed input's header may have unpacked into.
constexpr uint32_t max_unpacked_bytes = 4u << 20;

// Plays an image the checker accepted, from a clean engine each time so that
// an input does the same whatever ran before it.
void render_checked_image(const uint8_t* image)
{
    reset_engine();
    audio_configure(render_rate);
    Song* song = song_load(image);
    if (!song)
        return;
    if (!offline_start(song, starting_global_volume)) {
        song_free(song);
        return;
    }
    for (int block = 0; block < render_blocks; ++block)
        offline_render_block();
    playback_stop();
    song_free(song);
}

}  // namespace

void fuzz_song_image(const uint8_t* data, std::size_t size)
{
    if (check_song_image(data, size))
        return;
    render_checked_image(data);
}

void fuzz_xm_module(const uint8_t* data, std::size_t size)
{
    XmModule module;
    if (read_xm(data, size, module))
        return;
    // The codec follows the input's length, so that every encoder meets
    // fuzzed samples while a stored input still converts the same way.
    ConvertOptions options;
    options.codec = static_cast<uint8_t>(size % codec_truespeech);
    std::vector<uint8_t> image;
    try {
        image = write_song_image(convert_xm(module, options).song);
    } catch (const std::invalid_argument&) {
        return;
    }
    if (const auto fault = check_song_image(image.data(), image.size())) {
        std::fprintf(stderr, "the converted image fails its check at offset %zu: %s\n", fault->offset,
                     fault->message.c_str());
        std::abort();
    }
    render_checked_image(image.data());
    // convert's report reads the module's rows as one pass plays them.
    effect_differences(module);
}

void fuzz_packed_stream(const uint8_t* data, std::size_t size)
{
    const uint32_t declared = unpacked_size(data, size);
    if (declared <= max_unpacked_bytes) {
        const auto out = std::make_unique<uint8_t[]>(declared);
        const UnpackResult result = unpack(data, size, out.get(), declared);
        if (result.offset > size) {
            std::fprintf(stderr, "the unpacker places a fault at offset %u of %zu bytes\n", result.offset, size);
            std::abort();
        }
    }
    const std::vector<uint8_t> bytes(data, data + size);
    const std::vector<uint8_t> packed = pack_image(bytes);
    const auto back = std::make_unique<uint8_t[]>(size);
    const UnpackResult result = unpack(packed.data(), packed.size(), back.get(), size);
    if (result.fault != UnpackFault::none) {
        std::fprintf(stderr, "the packed input does not unpack: %s at offset %u\n", unpack_fault_text(result.fault),
                     result.offset);
        std::abort();
    }
    if (!std::equal(bytes.begin(), bytes.end(), back.get())) {
        std::fprintf(stderr, "the packed input unpacks to other bytes\n");
        std::abort();
    }
}

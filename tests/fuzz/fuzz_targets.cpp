#include "tests/fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/image_check.h"
#include "song/song.h"
#include "tests/support/engine_reset.h"
#include "tools/codecs/sample_codec.h"
#include "tools/convert/xm_convert.h"
#include "tools/image/image_writer.h"
#include "tools/xm/xm_reader.h"

namespace {

// 20 ms blocks at the tools' rate: enough ticks for the first rows' notes,
// effects and envelopes, few enough to keep thousands of runs a second.
constexpr uint32_t render_rate = 44100;
constexpr int render_blocks = 12;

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
}

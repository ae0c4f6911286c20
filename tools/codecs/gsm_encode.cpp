#include "tools/codecs/gsm_encode.h"

#include <gsm.h>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::size_t block_bytes = 65;
constexpr std::size_t frame_samples = 160;
constexpr std::size_t block_samples = 2 * frame_samples;
// With the WAV49 packing the first frame of a block takes 32 bytes and a
// nibble that libgsm carries over into the second frame's 33.
constexpr std::size_t second_frame_offset = 32;

}  // namespace

std::vector<uint8_t> gsm_encode_samples(const int16_t* samples, std::size_t count)
{
    gsm encoder = gsm_create();
    if (!encoder)
        throw std::bad_alloc();
    int wav49 = 1;
    gsm_option(encoder, GSM_OPT_WAV49, &wav49);

    std::vector<uint8_t> out((count + block_samples - 1) / block_samples * block_bytes);
    for (std::size_t block = 0; block * block_samples < count; ++block) {
        gsm_signal input[block_samples] = {};
        const std::size_t done = block * block_samples;
        std::copy_n(samples + done, std::min(block_samples, count - done), input);
        gsm_byte* target = out.data() + block * block_bytes;
        gsm_encode(encoder, input, target);
        gsm_encode(encoder, input + frame_samples, target + second_frame_offset);
    }
    gsm_destroy(encoder);
    return out;
}

/*
 * Maps codec row numbers to names, sends encoding to the matching per-format encoder, decodes
 * through the codec stream service and scores the result. A round trip goes encode_with_codec,
 * then decode_with_codec with the original count, then signal_to_noise against the source samples.
 */
#include "tools/codecs/sample_codec.h"

#include <cmath>
#include <limits>
#include <string>

#include "song/sample_decode.h"
#include "tools/codecs/adpcm_encode.h"
#include "tools/codecs/g711_encode.h"
#include "tools/codecs/gsm_encode.h"

namespace {

// Index is the row number, in the same order as the codec_ constants.
constexpr std::string_view row_names[] = {"alaw", "mulaw", "msadpcm", "ima", "gsm", "truespeech"};

template <uint8_t (*encode)(int16_t)>
std::vector<uint8_t> encode_each(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = encode(samples[i]);
    return out;
}

}  // namespace

std::string codec_name(uint8_t row)
{
    if (row < std::size(row_names))
        return std::string(row_names[row]);
    return "row " + std::to_string(row);
}

std::optional<uint8_t> encodable_codec(std::string_view name)
{
    // Stops before codec_truespeech, so "truespeech" is never found, while "gsm" is found even in
    // builds whose GSM encoder throws.
    for (uint8_t row = 0; row < codec_truespeech; ++row)
        if (row_names[row] == name)
            return row;
    return std::nullopt;
}

std::vector<uint8_t> encode_with_codec(uint8_t row, const std::vector<int16_t>& samples)
{
    switch (row) {
    case codec_alaw:
        return encode_each<alaw_encode>(samples);
    case codec_mulaw:
        return encode_each<mulaw_encode>(samples);
    case codec_ms_adpcm:
        return ms_adpcm_encode(samples.data(), samples.size());
    case codec_ima_adpcm:
        return ima_adpcm_encode(samples.data(), samples.size());
    case codec_gsm:
        return gsm_encode_samples(samples.data(), samples.size());
    default:
        // Rows without an encoder give no bytes.
        return {};
    }
}

std::vector<int16_t> decode_with_codec(uint8_t row, const std::vector<uint8_t>& codec_bytes, std::size_t count)
{
    std::vector<int16_t> decoded(count);
    // An unknown row or zero count returns count zeros without opening a stream.
    if (row >= image_layout::source_format_count || count == 0)
        return decoded;
    CodecStream stream = codec_stream_open(&source_formats[row], &decoded_format);
    // Capacity is two bytes per 16-bit sample; the conversion result is not checked, so samples it
    // does not produce stay 0.
    codec_stream_convert(&stream, codec_bytes.data(), static_cast<uint32_t>(codec_bytes.size()), decoded.data(),
                         static_cast<uint32_t>(count * 2));
    codec_stream_close(&stream);
    return decoded;
}

bool has_decoder(uint8_t row)
{
    if (row >= image_layout::source_format_count)
        return false;
    CodecStream stream = codec_stream_open(&source_formats[row], &decoded_format);
    const bool found = stream.decoder != nullptr;
    codec_stream_close(&stream);
    return found;
}

double signal_to_noise(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded)
{
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const double value = original[i];
        // Missing decoded samples count as 0; extra ones are ignored.
        const double error = value - (i < decoded.size() ? decoded[i] : 0);
        signal += value * value;
        noise += error * error;
    }
    // Tested before silence, so two silent signals give infinity. Example: signal 100 over noise 1
    // gives 20 dB.
    if (noise == 0)
        return std::numeric_limits<double>::infinity();
    if (signal == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return 10 * std::log10(signal / noise);
}

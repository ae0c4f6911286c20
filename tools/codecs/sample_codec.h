// The sample codecs by their rows in the source format table: names, the
// encoder of each row that has one, and the check of an encoded sample
// against the samples it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint8_t codec_alaw = 0;
inline constexpr uint8_t codec_mulaw = 1;
inline constexpr uint8_t codec_ms_adpcm = 2;
inline constexpr uint8_t codec_ima_adpcm = 3;
inline constexpr uint8_t codec_gsm = 4;
inline constexpr uint8_t codec_truespeech = 5;

// The name of a row as songtool writes it ("alaw", "mulaw", "msadpcm", "ima",
// "gsm", "truespeech"); "row N" beyond the table.
std::string codec_name(uint8_t row);

// The row of a codec that has an encoder, by its name.
std::optional<uint8_t> encodable_codec(std::string_view name);

// The codec bytes of the samples in the format of the given row, which must
// have an encoder.
std::vector<uint8_t> encode_with_codec(uint8_t row, const std::vector<int16_t>& samples);

// Decodes codec bytes of a row through the codec service into count samples
// (missing ones stay 0), as the player will.
std::vector<int16_t> decode_with_codec(uint8_t row, const std::vector<uint8_t>& codec_bytes, std::size_t count);

// Whether this build's codec service decodes the row: the web page and
// songtool.exe have no GSM or TrueSpeech decoder.
bool has_decoder(uint8_t row);

// Signal-to-noise ratio in dB of decoded against original; +infinity when
// they are equal, NaN when the original is silent and they differ.
double signal_to_noise(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded);

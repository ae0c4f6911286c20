// Build step: checks a song image and writes it, packed, with the banner as
// the player's payload (song/song_image.h) in a C++ source file; given a
// second source file, writes there the codec decoders the song's samples
// need, the player's own table.
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "song/image_layout.h"
#include "song/unpack.h"
#include "tools/codecs/sample_codec.h"
#include "tools/exe/song_payload.h"
#include "tools/image/image_file.h"
#include "tools/image/image_reader.h"
#include "tools/io/file_io.h"
#include "tools/pack/packer.h"

namespace {

// The decoder of each source format of the image, by its number there.
const char* const decoder_names[image_layout::source_format_count] = {
    "alaw_decoder", "mulaw_decoder", "ms_adpcm_decoder", "ima_adpcm_decoder", "gsm_decoder", "truespeech_decoder",
};

// The payload in the section the player's link places (cmake/song-section-*.ld).
std::string payload_source(const std::string& path, const std::vector<uint8_t>& payload, std::size_t packed_size)
{
    std::ostringstream out;
    out << "// Generated from " << path << " by embed_image: the song packed and its banner.\n"
        << "// Packed image: " << packed_size << " bytes\n"
        << "// (song/song_image.h declares it; this defines it first, with its section.)\n"
        << "#include <cstdint>\n\n"
        << "__attribute__((section(\".song\"), used)) extern const uint8_t song_payload[" << payload.size()
        << "] = {";
    for (std::size_t i = 0; i < payload.size(); ++i)
        out << (i % 20 == 0 ? "\n    " : " ") << unsigned(payload[i]) << ',';
    out << "\n};\n";
    return out.str();
}

// Only samples with codec bytes are ever decoded.
std::string decoders_source(const std::string& path, const std::vector<uint8_t>& image)
{
    std::set<unsigned> formats;
    for (const ImageInstrument& instrument : read_song_image(image.data()).song.instruments)
        for (const ImageSample& sample : instrument.samples)
            if (!sample.codec_bytes.empty())
                formats.insert(sample.format_index);
    std::ostringstream out;
    out << "// Generated from " << path << " by embed_image: the decoders of its samples.\n"
        << "#include \"platform/codec_decoders.h\"\n\n"
        << "const CodecDecoder* const known_decoders[] = {\n";
    for (unsigned format : formats) {
        // Without libavcodec the player has no TrueSpeech decoder at all.
        const bool needs_libavcodec = format == codec_truespeech;
        out << (needs_libavcodec ? "#if HAVE_LIBAVCODEC\n" : "") << "    &" << decoder_names[format] << ",\n"
            << (needs_libavcodec ? "#endif\n" : "");
    }
    out << "    nullptr,\n};\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: embed_image IMAGE BANNER.txt OUT.cpp [DECODERS.cpp]\n";
        return 2;
    }
    std::vector<uint8_t> image, banner;
    std::string error;
    if (!read_song_image_file(argv[1], image, error) || !read_whole_file(argv[2], banner, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    const std::vector<uint8_t> packed = pack_image(image);
    if (!unpacks_to(packed, image)) {
        std::cerr << argv[1] << ": the packed image does not unpack to the image\n";
        return 1;
    }
    const std::string source =
        payload_source(argv[1], make_song_payload(packed, {reinterpret_cast<const char*>(banner.data()), banner.size()}),
                       packed.size());
    const std::string decoders = argc == 5 ? decoders_source(argv[1], image) : std::string();
    if (!write_whole_file(argv[3], source.data(), source.size(), error) ||
        (argc == 5 && !write_whole_file(argv[4], decoders.data(), decoders.size(), error))) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}

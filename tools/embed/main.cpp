// Build step: checks a song image and writes it out as a C++ source file that
// defines the program's embedded song; given a second source file, writes
// there the codec decoders the song's samples need, the player's own table.
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "song/image_layout.h"
#include "tools/codecs/sample_codec.h"
#include "tools/image/image_file.h"
#include "tools/image/image_reader.h"
#include "tools/io/file_io.h"

namespace {

// The decoder of each source format of the image, by its number there.
const char* const decoder_names[image_layout::source_format_count] = {
    "alaw_decoder", "mulaw_decoder", "ms_adpcm_decoder", "ima_adpcm_decoder", "gsm_decoder", "truespeech_decoder",
};

std::string image_source(const std::string& path, const std::vector<uint8_t>& image)
{
    std::ostringstream out;
    out << "// Generated from " << path << " by embed_image.\n"
        << "#include \"song/song_image.h\"\n\n"
        << "alignas(16) extern const uint8_t SongImage[" << image.size() << "] = {";
    for (std::size_t i = 0; i < image.size(); ++i)
        out << (i % 20 == 0 ? "\n    " : " ") << unsigned(image[i]) << ',';
    out << "\n};\nextern const std::size_t SongImageSize = " << image.size() << ";\n";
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
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: embed_image IMAGE OUT.cpp [DECODERS.cpp]\n";
        return 2;
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!read_song_image_file(argv[1], image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    const std::string source = image_source(argv[1], image);
    const std::string decoders = argc == 4 ? decoders_source(argv[1], image) : std::string();
    if (!write_whole_file(argv[2], source.data(), source.size(), error) ||
        (argc == 4 && !write_whole_file(argv[3], decoders.data(), decoders.size(), error))) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}

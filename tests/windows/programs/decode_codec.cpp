// Decodes files of codec bytes through the codec service, each with row ROW of
// the player's source formats into a block of SAMPLES samples, and writes for
// each the number of bytes the service wrote (32 bits, little-endian) and
// those bytes to standard output:
//   decode_codec ROW SAMPLES FILE [ROW SAMPLES FILE]...
// One run for many files, since starting a program under Wine takes seconds.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/codec_service.h"
#include "song/sample_decode.h"

namespace {

bool decode_file(unsigned row, uint32_t samples, const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file || row >= image_layout::source_format_count)
        return false;
    std::vector<uint8_t> source;
    for (int c; (c = std::fgetc(file)) != EOF;)
        source.push_back(static_cast<uint8_t>(c));
    std::fclose(file);

    std::vector<int16_t> decoded(samples);
    CodecStream stream = codec_stream_open(&source_formats[row], &decoded_format);
    const uint32_t written = codec_stream_convert(&stream, source.data(), static_cast<uint32_t>(source.size()),
                                                  decoded.data(), samples * 2);
    codec_stream_close(&stream);
    std::fwrite(&written, 4, 1, stdout);
    std::fwrite(decoded.data(), 1, written, stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 1) % 3 != 0)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY);
    for (int i = 1; i < argc; i += 3) {
        if (!decode_file(static_cast<unsigned>(std::atoi(argv[i])), static_cast<uint32_t>(std::atoi(argv[i + 1])),
                         argv[i + 2]))
            return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The GSM encoder of the builds without libgsm, which has no WebAssembly or
// Windows build here (the web page, songtool.exe): there is none. A module
// converted to GSM is refused in one line, as any module that cannot be
// stored is; the build names its program in PROGRAM_NAME.
#include <stdexcept>

#include "tools/codecs/gsm_encode.h"

std::vector<uint8_t> gsm_encode_samples(const int16_t*, std::size_t)
{
    throw std::invalid_argument("GSM encoding is not available in " PROGRAM_NAME " (alaw, mulaw, msadpcm, ima are)");
}

// The web build's GSM encoder: there is none, since libgsm has no
// WebAssembly build here. A module converted to GSM is refused in one line,
// as any module that cannot be stored is.
#include <stdexcept>

#include "tools/codecs/gsm_encode.h"

std::vector<uint8_t> gsm_encode_samples(const int16_t*, std::size_t)
{
    throw std::invalid_argument("GSM encoding is not available in the web player (alaw, mulaw, msadpcm, ima are)");
}

// The decoders of the builds without the codec libraries, the web page and
// songtool.exe: our own. GSM and TrueSpeech come from libgsm and libavcodec,
// which have no WebAssembly or Windows build here: their samples load as
// silence, as the player's do where such a library is missing.
#include "platform/codec_decoders.h"

const CodecDecoder* const known_decoders[] = {
    &alaw_decoder,
    &mulaw_decoder,
    &ms_adpcm_decoder,
    &ima_adpcm_decoder,
    nullptr,
};

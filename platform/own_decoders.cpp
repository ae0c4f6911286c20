// The decoders of the web build: our own. GSM and TrueSpeech come from
// libraries that have no WebAssembly build here, so their samples load as
// silence, as the player's do where such a library is missing.
#include "platform/codec_decoders.h"

const CodecDecoder* const known_decoders[] = {
    &alaw_decoder,
    &mulaw_decoder,
    &ms_adpcm_decoder,
    &ima_adpcm_decoder,
    nullptr,
};

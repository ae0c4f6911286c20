/*
 * Table of every decoder, ending in null; Truespeech only when built with libavcodec.
 */
#include "platform/codec_decoders.h"

const CodecDecoder* const known_decoders[] = {
    &alaw_decoder,
    &mulaw_decoder,
    &ms_adpcm_decoder,
    &ima_adpcm_decoder,
    &gsm_decoder,
#if HAVE_LIBAVCODEC
    &truespeech_decoder,
#endif
    nullptr,
};

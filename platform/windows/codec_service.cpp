/*
 * Converts audio from one wave format to another through the system's audio compression manager.
 * Open pairs a source and a destination format in one stream, convert runs one buffer through it
 * per call, and close releases it and empties the record. A CodecStream whose state is null stands
 * for a stream that did not open, and converting with it yields 0 bytes.
 */
#include "platform/codec_service.h"

#include <cstddef>

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

// The system's audio compression manager does the decoding. A wave format
// record here has the same layout as the system's, codec data included.
static_assert(offsetof(WaveFormat, extra) == sizeof(WAVEFORMATEX));
// The codec-data length and the sample rate sit at the system's offsets too, so a format can be
// handed over by pointer as the system's own record.
static_assert(offsetof(WaveFormat, extra_bytes) == offsetof(WAVEFORMATEX, cbSize));
static_assert(offsetof(WaveFormat, samples_per_second) == offsetof(WAVEFORMATEX, nSamplesPerSec));

namespace {

WAVEFORMATEX* system_format(const WaveFormat* format)
{
    return reinterpret_cast<WAVEFORMATEX*>(const_cast<WaveFormat*>(format));
}

}  // namespace

CodecStream codec_stream_open(const WaveFormat* source, const WaveFormat* destination)
{
    CodecStream stream{};
    if (!source || !destination)
        return stream;
    HACMSTREAM handle = nullptr;
    // The conversion need not keep pace with playback; on any failure the returned stream stays
    // all empty.
    if (acmStreamOpen(&handle, nullptr, system_format(source), system_format(destination), nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) == MMSYSERR_NOERROR) {
        stream.state = handle;
        stream.source = source;
    }
    return stream;
}

uint32_t codec_stream_convert(const CodecStream* stream, const uint8_t* source, uint32_t source_bytes,
                              void* destination, uint32_t destination_bytes)
{
    if (!stream->state)
        return 0;
    auto handle = static_cast<HACMSTREAM>(stream->state);
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(ACMSTREAMHEADER);
    header.pbSrc = const_cast<LPBYTE>(source);
    header.cbSrcLength = source_bytes;
    header.pbDst = static_cast<LPBYTE>(destination);
    header.cbDstLength = destination_bytes;
    // Each call prepares, converts and unprepares its own header, and returns the destination
    // bytes the manager reports used, which start at 0 in the zeroed header.
    acmStreamPrepareHeader(handle, &header, 0);
    acmStreamConvert(handle, &header, 0);
    acmStreamUnprepareHeader(handle, &header, 0);
    return header.cbDstLengthUsed;
}

void codec_stream_close(CodecStream* stream)
{
    if (stream->state)
        acmStreamClose(static_cast<HACMSTREAM>(stream->state), 0);
    *stream = CodecStream{};
}

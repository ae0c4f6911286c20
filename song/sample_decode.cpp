#include "song/sample_decode.h"

#include "song/memory.h"

// The block stays zero-filled until a codec writes into it: a sample whose
// codec is not available loads as silence of its stored length.
void sample_decode(SampleDecodeRequest* request)
{
    request->data = static_cast<int16_t*>(mem_alloc(std::size_t{request->decoded_bytes} + decode_spare_bytes));
    request->sample_count = request->decoded_bytes / 2;
}

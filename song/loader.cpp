/*
 * Turns a song image that has passed the checker into a loaded Song, trusting every count and size
 * in it. song_load allocates the Song, and song_parse copies the header onto it, then walks the
 * patterns and then the instruments in image order, each step returning the position after what it
 * read. When memory runs out partway, the half-built Song goes to song_free, which relies on
 * mem_alloc's zero fill so that anything never set reads as null pointers and zero counts.
 */
#include <cstring>

#include "song/bytes.h"
#include "song/image_layout.h"
#include "song/memory.h"
#include "song/packed_cell.h"
#include "song/sample_decode.h"
#include "song/song.h"

using namespace image_layout;

// Instruments without samples point every sample slot here; their sample_count stays zero, so
// song_free never frees this shared sample.
Sample silent_sample{};
Instrument empty_instrument{};

namespace {

// Each step returns where the image goes on, or null when memory ran out; what
// it allocated by then hangs on the song, for song_free.
const uint8_t* parse_patterns(Song* song, const uint8_t* p)
{
    for (int index = 0; index < song->pattern_count; ++index) {
        Pattern& pattern = song->patterns[index];
        const unsigned last_row = p[pattern_header::last_row_at];
        const unsigned packed_size = read_u16(p + pattern_header::packed_size_at);
        p += pattern_header::bytes;
        // last_row is rows - 1, so a stored 63 gives 64 rows and 255 gives 256.
        pattern.rows = static_cast<int32_t>(last_row) + 1;
        // Every channel has a cell in every row, so 64 rows and 8 channels need 512 cells; the
        // buffer is allocated even when no cells are stored.
        const std::size_t cell_count = std::size_t(pattern.rows) * song->channel_count;
        pattern.cells = static_cast<PatternCell*>(mem_alloc(cell_count * sizeof(PatternCell)));
        if (!pattern.cells)
            return nullptr;
        // A packed size of 0 leaves all cells zero-filled and p already at the next pattern
        // header; otherwise p advances by each cell's own packed size, not by packed_size.
        if (packed_size == 0)
            continue;
        for (std::size_t cell = 0; cell < cell_count; ++cell)
            p = unpack_cell(p, &pattern.cells[cell]);
    }
    return p;
}

void read_sample_header(Sample* sample, const uint8_t* p)
{
    sample->length = read_u32(p + sample_header::stored_size_at);  // the stored size until decoded
    sample->loop_start = read_u32(p + sample_header::loop_start_at);
    sample->loop_length = read_u32(p + sample_header::loop_end_at);  // the stored loop end until then
    sample->volume = p[sample_header::volume_at];
    sample->finetune = static_cast<int8_t>(p[sample_header::finetune_at]);
    sample->loop_mode = p[sample_header::type_at];
    sample->panning = p[sample_header::panning_at];
    sample->relative_note = static_cast<int8_t>(p[sample_header::relative_note_at]);
}

// Decodes the block at p into the sample and finishes its loop fields and
// guard; false when memory ran out.
bool decode_sample(Sample* sample, const uint8_t* p)
{
    // Read before being overwritten: loop_mode and loop_length still hold the stored type bits and
    // loop end put there by read_sample_header.
    const uint8_t stored_type = sample->loop_mode;
    const uint32_t loop_end = sample->loop_length;
    SampleDecodeRequest request{};
    request.loop_start = sample->loop_start;
    request.loop_end = loop_end;
    request.loop_type = stored_type & stored_loop_bits;
    request.source = p + block_header::bytes;
    request.decoded_bytes = read_u32(p + block_header::decoded_bytes_at);
    request.source_bytes = read_u32(p + block_header::source_bytes_at);
    request.format_index = p[block_header::format_at];
    request.crossfade_percent = p[block_header::crossfade_at];
    request.gain = p[block_header::gain_at];
    if (!sample_decode(&request))
        return false;

    sample->data = request.data;
    // decoded_bytes counts 16-bit PCM, two bytes per sample, so 20000 bytes give a length of 10000
    // samples.
    sample->length = request.decoded_bytes / 2;
    // The stored loop end is exclusive, so a start of 100 and an end of 300 give a loop_length of
    // 200.
    sample->loop_length = loop_end - sample->loop_start;
    if (stored_type & stored_loop_forward) {
        sample->loop_mode = loop_forward;
    } else if (stored_type & stored_loop_pingpong) {
        sample->loop_mode = loop_pingpong;
    } else {
        // With no loop bit, the loop span is set to cover the whole sample, which puts the guard
        // just past the last decoded sample.
        sample->loop_start = 0;
        sample->loop_length = sample->length;
        sample->loop_mode = loop_none;
    }

    // The guard is the sample one past the loop end; writing it means a read one past the end
    // finds the next sample to be played: the loop's first sample for forward loops, or the last
    // one repeated for ping-pong.
    int16_t* guard = sample->data + sample->loop_start + sample->loop_length;
    // An empty loop at the very start has no last sample to copy (and plays nothing).
    if (sample->loop_mode == loop_pingpong && guard != sample->data)
        *guard = guard[-1];
    else if (sample->loop_mode == loop_forward)
        *guard = sample->data[sample->loop_start];
    return true;
}

const uint8_t* parse_instrument(Instrument* instrument, const uint8_t* start)
{
    const uint32_t header_size = read_u32(start + instrument_header::size_at);
    const unsigned sample_count = read_u16(start + instrument_header::sample_count_at);
    // An instrument without samples needs only its size and count; its keymap, envelopes and
    // fade-out stay zero.
    if (sample_count == 0) {
        for (Sample*& slot : instrument->samples)
            slot = &silent_sample;
        return start + header_size;
    }

    instrument->sample_count = static_cast<int32_t>(sample_count);
    // This one copy fills the keymap through the fade-out, so the Instrument's fields from keymap
    // on must match the header's layout byte for byte.
    std::memcpy(instrument->keymap, start + instrument_header::stored_at, instrument_header::stored_bytes);
    // The checker allows at most 32767, so doubling stays within 16 bits: 32767 becomes 65534.
    instrument->fadeout = static_cast<uint16_t>(instrument->fadeout << 1);
    // An envelope needs at least two points, so with fewer its type bits are cleared and it is
    // switched off.
    if (instrument->volume_points < 2)
        instrument->volume_type = 0;
    if (instrument->panning_points < 2)
        instrument->panning_type = 0;

    const uint8_t* p = start + header_size;
    // All sample headers come first and then the data blocks, in sample order, hence the two
    // passes.
    for (unsigned j = 0; j < sample_count; ++j, p += sample_header::bytes) {
        instrument->samples[j] = static_cast<Sample*>(mem_alloc(sizeof(Sample)));
        if (!instrument->samples[j])
            return nullptr;
        read_sample_header(instrument->samples[j], p);
    }
    for (unsigned j = 0; j < sample_count; ++j) {
        Sample* sample = instrument->samples[j];
        const uint32_t stored_size = sample->length;
        // A stored size of 0 means the sample has no block, so p stays where it is and the sample
        // keeps null data.
        if (stored_size == 0)
            continue;
        if (!decode_sample(sample, p))
            return nullptr;
        // The stored size covers the whole block, its header included.
        p += stored_size;
    }
    return p;
}

}  // namespace

bool song_parse(Song* song, const uint8_t* image)
{
    const uint32_t header_size = read_u32(image + song_header::size_at);
    // The copy covers the header from song_length to its stated size, so an 11-byte header copies
    // 7 bytes and leaves the whole order table zero.
    std::memcpy(&song->song_length, image + song_header::song_length_at, header_size - song_header::song_length_at);
    const uint8_t* p = image + header_size;

    // The table always has pattern_table_size entries; those past pattern_count keep zero rows and
    // null cells.
    song->patterns = static_cast<Pattern*>(mem_alloc(pattern_table_size * sizeof(Pattern)));
    if (!song->patterns || !(p = parse_patterns(song, p)))
        return false;

    song->instruments = static_cast<Instrument*>(mem_alloc(song->instrument_count * sizeof(Instrument)));
    // With no instruments, mem_alloc's null for 0 bytes is expected and is not a failure.
    if (song->instrument_count != 0 && !song->instruments)
        return false;
    for (int i = 0; i < song->instrument_count; ++i)
        if (!(p = parse_instrument(&song->instruments[i], p)))
            return false;
    return true;
}

Song* song_load(const uint8_t* image)
{
    Song* song = static_cast<Song*>(mem_alloc(sizeof(Song)));
    if (song && !song_parse(song, image)) {
        song_free(song);
        return nullptr;
    }
    return song;
}

void song_free(Song* song)
{
    if (!song)
        return;
    // Only the first sample_count slots are freed, which skips silent_sample; mem_free ignores the
    // null data of samples without a block.
    if (song->instruments) {
        for (int i = 0; i < song->instrument_count; ++i) {
            Instrument& instrument = song->instruments[i];
            for (int j = 0; j < instrument.sample_count; ++j) {
                if (Sample* sample = instrument.samples[j]) {
                    mem_free(sample->data);
                    mem_free(sample);
                }
            }
        }
        mem_free(song->instruments);
    }
    if (song->patterns) {
        for (int p = 0; p < song->pattern_count; ++p)
            mem_free(song->patterns[p].cells);
        mem_free(song->patterns);
    }
    mem_free(song);
}

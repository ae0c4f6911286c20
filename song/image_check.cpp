/*
 * Checks a song image before loading by walking it in the loader's order: the song header, then
 * each pattern's header and packed cells, then each instrument with its sample headers and sample
 * data blocks. ImageChecker keeps one cursor, pos_, which each check moves past what it has
 * checked, so the checks must run in this order and the image must end exactly after the last
 * instrument. Each broken rule throws an InputFault that names the offset. check_song_image runs
 * the walk through first_fault and returns its result.
 */
#include "song/image_check.h"

#include <cstddef>

#include "song/byte_reader.h"
#include "song/codec_blocks.h"
#include "song/image_layout.h"
#include "song/packed_cell.h"
#include "song/sample_decode.h"
#include "song/song.h"

using namespace image_layout;

namespace {

// A header may be shorter than song_header::bytes, down to min_bytes; check_header and
// looks_like_song_image share this test.
bool allowed_header_size(uint32_t size)
{
    return size >= song_header::min_bytes && size <= song_header::bytes;
}

// Walks the image the way the loader does; the first rule broken throws.
class ImageChecker {
public:
    ImageChecker(const uint8_t* image, std::size_t length) : in_(image, length, "image") {}

    void check()
    {
        // check_header runs first because it leaves pos_ past the header, where the first pattern
        // begins.
        const unsigned channels = check_header();
        const unsigned pattern_count = in_.u8(song_header::pattern_count_at);
        const unsigned instrument_count = in_.u8(song_header::instrument_count_at);
        for (unsigned p = 0; p < pattern_count; ++p)
            check_pattern(p, channels);
        // Faults number instruments from 1 and patterns from 0.
        for (unsigned i = 1; i <= instrument_count; ++i)
            check_instrument(i);
        // Bytes after the last instrument are a fault, not something to ignore.
        if (pos_ != in_.size())
            fail(pos_, std::to_string(in_.size() - pos_) + " bytes are left over after the last instrument");
    }

private:
    [[noreturn]] static void fail(std::size_t offset, std::string message)
    {
        ByteReader::fail(offset, std::move(message));
    }

    unsigned check_header()
    {
        // The size field must be readable before it can bound the rest of the header.
        in_.need(song_header::size_at, sizeof(uint32_t), "the song header");
        const uint32_t header_size = in_.u32(song_header::size_at);
        if (!allowed_header_size(header_size))
            fail(song_header::size_at, "song header size " + std::to_string(header_size) + " is not between " +
                                           std::to_string(song_header::min_bytes) + " and " +
                                           std::to_string(song_header::bytes));
        // The whole declared header must lie in the image, and this is required only once its size
        // is known to be in range.
        in_.need(0, header_size, "the song header");
        const unsigned channels = in_.u8(song_header::channel_count_at);
        if (channels < 1 || channels > max_channel_count)
            fail(song_header::channel_count_at,
                 "channel count " + std::to_string(channels) + " is not between 1 and 32");
        if (in_.u8(song_header::initial_tempo_at) == 0)
            fail(song_header::initial_tempo_at, "initial tempo is 0 BPM");
        // Patterns start where the declared header size ends, not at song_header::bytes.
        pos_ = header_size;
        return channels;
    }

    void check_pattern(unsigned index, unsigned channels)
    {
        const std::string name = "pattern " + std::to_string(index);
        const std::size_t header = pos_;
        in_.need(header, pattern_header::bytes, "the header of ", name);
        // The header stores the last row's index, so 63 means 64 rows and a pattern holds 1..256
        // rows.
        const std::size_t rows = std::size_t{in_.u8(header + pattern_header::last_row_at)} + 1;
        const std::size_t packed_size = in_.u16(header + pattern_header::packed_size_at);
        pos_ += pattern_header::bytes;
        // A packed size of 0 stores no cells, so only the header is passed over.
        if (packed_size == 0)
            return;
        const std::size_t start = pos_;
        const std::size_t end = start + packed_size;
        // Each row holds one cell per channel: 64 rows of 4 channels make 256 cells, and cell 70
        // is row 17, channel 2.
        for (std::size_t cell = 0; cell < rows * channels; ++cell) {
            // Only the first byte is needed at this point because that byte alone gives the cell's
            // size.
            in_.need(pos_, 1, "the cells of ", name);
            const std::size_t size = packed_cell_size(in_.u8(pos_));
            in_.need(pos_, size, "the cells of ", name);
            // A cell must stay within the pattern's declared packed size as well as within the
            // image.
            if (pos_ + size > end)
                fail(pos_, name + ": its cells take more than its packed size of " + std::to_string(packed_size) +
                               " bytes");
            check_note(pos_, name, cell / channels, cell % channels);
            pos_ += size;
        }
        // The cells must fill the packed size exactly, so unused bytes at its end are a fault too.
        if (pos_ != end)
            fail(header + pattern_header::packed_size_at, name + ": packed size is " + std::to_string(packed_size) +
                                                              " bytes but its cells take " +
                                                              std::to_string(pos_ - start));
    }

    // A cell's note is none, 1..96 or key-off; the cell lies wholly inside the image.
    void check_note(std::size_t cell, const std::string& pattern, std::size_t row, std::size_t channel)
    {
        const unsigned first = in_.u8(cell);
        // With the mask flag set, bit 0 says whether a note byte follows; without it, the first
        // byte is the note itself.
        const bool masked = first & cell_mask_flag;
        if (masked && !(first & 1u))
            return;
        const std::size_t at = masked ? cell + 1 : cell;
        const unsigned note = in_.u8(at);
        if (note > key_off_note)
            fail(at, pattern + " row " + std::to_string(row) + " channel " + std::to_string(channel) + ": note " +
                         std::to_string(note) + " is above " + std::to_string(key_off_note) + " (key off)");
    }

    void check_envelope(std::size_t start, const std::string& name, const EnvelopeFields& fields)
    {
        const unsigned points = in_.u8(start + fields.count_at);
        // The count is bounded first, so the level loop reads at most max_envelope_points points.
        if (points > max_envelope_points)
            fail(start + fields.count_at, name + " has " + std::to_string(points) + " points, more than 12");
        check_envelope_levels(start + fields.points_at, name, points);
        // With fewer than two points, the sustain and loop indices go unchecked whatever the type
        // byte says.
        if (points < 2)
            return;
        const unsigned type = in_.u8(start + fields.type_at);
        if (type & envelope_sustain)
            check_envelope_point(start + fields.sustain_at, name + " sustain point", points);
        // Each loop end is checked as an index on its own; their order against each other is not
        // checked.
        if (type & envelope_loop)
            for (std::size_t at : {fields.loop_start_at, fields.loop_end_at})
                check_envelope_point(start + at, name + " loop point", points);
    }

    void check_envelope_point(std::size_t at, const std::string& what, unsigned points)
    {
        if (in_.u8(at) >= points)
            fail(at, what + " " + std::to_string(in_.u8(at)) + " is not among its " + std::to_string(points) +
                         " points");
    }

    // The replayer and the mixer take envelope levels to lie within 0..64.
    void check_envelope_levels(std::size_t points_at, const std::string& name, unsigned points)
    {
        for (unsigned i = 0; i < points; ++i) {
            // Each level is the y field of an EnvelopePoint record, read at that field's offset
            // within the point.
            const std::size_t at = points_at + i * sizeof(EnvelopePoint) + offsetof(EnvelopePoint, y);
            const unsigned level = in_.u16(at);
            if (level > instrument_header::max_envelope_level)
                fail(at, name + " point " + std::to_string(i) + ": level " + std::to_string(level) + " is above " +
                             std::to_string(instrument_header::max_envelope_level));
        }
    }

    void check_instrument(unsigned number)
    {
        const std::string name = "instrument " + std::to_string(number);
        const std::size_t start = pos_;
        // The size and sample-count fields must be readable before either is used.
        in_.need(start, instrument_header::empty_bytes, "the header of ", name);
        const uint32_t header_size = in_.u32(start + instrument_header::size_at);
        const unsigned sample_count = in_.u16(start + instrument_header::sample_count_at);
        if (sample_count > max_samples_per_instrument)
            fail(start + instrument_header::sample_count_at,
                 name + " has " + std::to_string(sample_count) + " samples, more than 16");
        // An instrument without samples may end at empty_bytes; one with samples must reach the
        // end of its stored fields.
        const std::size_t min_header = sample_count == 0 ? instrument_header::empty_bytes
                                                         : instrument_header::stored_at + instrument_header::stored_bytes;
        if (header_size < min_header)
            fail(start + instrument_header::size_at,
                 name + ": header size " + std::to_string(header_size) + " is below " + std::to_string(min_header));
        in_.need(start, header_size, "the header of ", name);
        // The next record begins at the declared header size, so any bytes past the known fields
        // are passed over.
        pos_ = start + header_size;
        // An instrument without samples has no key map, envelopes, fade-out or sample headers
        // checked.
        if (sample_count == 0)
            return;

        for (unsigned key = 0; key < instrument_header::keymap_bytes; ++key) {
            const std::size_t at = start + instrument_header::keymap_at + key;
            const unsigned entry = in_.u8(at);
            // Only entries below max_samples_per_instrument that name a sample beyond sample_count
            // fail this test.
            if (entry >= sample_count && entry < max_samples_per_instrument)
                fail(at, name + ": key map entry " + std::to_string(key) + " names sample " + std::to_string(entry) +
                             " of " + std::to_string(sample_count));
        }
        check_envelope(start, name + " volume envelope", instrument_header::volume_envelope);
        check_envelope(start, name + " panning envelope", instrument_header::panning_envelope);
        const unsigned fadeout = in_.u16(start + instrument_header::fadeout_at);
        if (fadeout > instrument_header::max_fadeout)
            fail(start + instrument_header::fadeout_at, name + ": fade-out " + std::to_string(fadeout) +
                                                            " is 32768 or more");

        // All sample headers come first, then the data blocks in the same order, so pos_ moves
        // past the headers before check_sample reads each block at pos_.
        const std::size_t headers = pos_;
        in_.need(headers, sample_count * sample_header::bytes, "the sample headers of ", name);
        pos_ += sample_count * sample_header::bytes;
        for (unsigned j = 0; j < sample_count; ++j)
            check_sample(headers + j * sample_header::bytes, name + " sample " + std::to_string(j));
    }

    void check_sample(std::size_t header, const std::string& name)
    {
        const unsigned volume = in_.u8(header + sample_header::volume_at);
        if (volume > sample_header::max_volume)
            fail(header + sample_header::volume_at, name + ": volume " + std::to_string(volume) + " is above " +
                                                        std::to_string(sample_header::max_volume));
        const uint32_t stored_size = in_.u32(header + sample_header::stored_size_at);
        const uint32_t loop_start = in_.u32(header + sample_header::loop_start_at);
        const uint32_t loop_end = in_.u32(header + sample_header::loop_end_at);
        // A sample with no stored bytes has no data block, so pos_ stays where it is and the next
        // sample's block starts here.
        if (stored_size == 0) {
            if (loop_start != 0 || loop_end != 0)
                fail(header + sample_header::loop_start_at, name + " has no data but a loop from " +
                                                                std::to_string(loop_start) + " to " +
                                                                std::to_string(loop_end));
            return;
        }
        const std::size_t block = pos_;
        in_.need(block, block_header::bytes, "the data block of ", name);
        const uint32_t decoded_bytes = in_.u32(block + block_header::decoded_bytes_at);
        const uint32_t source_bytes = in_.u32(block + block_header::source_bytes_at);
        const unsigned format_index = in_.u8(block + block_header::format_at);
        if (decoded_bytes % 2 != 0)
            fail(block + block_header::decoded_bytes_at,
                 name + ": decoded size " + std::to_string(decoded_bytes) + " is odd");
        // The stored size must equal the block header plus the codec bytes, and the sum is formed
        // in std::size_t rather than in uint32_t.
        if (std::size_t{stored_size} != std::size_t{source_bytes} + block_header::bytes)
            fail(header + sample_header::stored_size_at, name + ": stored size " + std::to_string(stored_size) +
                                                             " is not 11 + source size " +
                                                             std::to_string(source_bytes));
        if (format_index >= source_format_count)
            fail(block + block_header::format_at,
                 name + ": source format " + std::to_string(format_index) + " is not between 0 and 5");
        check_decoded_size(block, name, decoded_bytes, source_bytes, codec_blocks[format_index]);
        in_.need(block, stored_size, "the data block of ", name);
        // Loop bounds count two bytes per sample: 1000 decoded bytes allow a loop up to 500.
        if (loop_start > loop_end || loop_end > decoded_bytes / 2)
            fail(header + sample_header::loop_start_at, name + ": loop " + std::to_string(loop_start) + ".." +
                                                            std::to_string(loop_end) + " does not lie within its " +
                                                            std::to_string(decoded_bytes / 2) + " samples");
        pos_ += stored_size;
    }

    // The loader allocates the decoded size (and the decoder's spare bytes)
    // whatever the codec bytes hold; beyond what they can decode to, the
    // sample would only be silence, and a few bytes could ask for gigabytes.
    void check_decoded_size(std::size_t block, const std::string& name, uint32_t decoded_bytes,
                            uint32_t source_bytes, const CodecBlocks& codec)
    {
        // For example, GSM 06.10 packs 320 samples into each 65-byte block, so 650 codec bytes
        // allow 6400 decoded bytes plus decode_spare_bytes.
        const uint64_t most = 2 * most_decoded_samples(codec, source_bytes) + decode_spare_bytes;
        if (decoded_bytes > most)
            fail(block + block_header::decoded_bytes_at,
                 name + ": decoded size " + std::to_string(decoded_bytes) + " is more than its " +
                     std::to_string(source_bytes) + " codec bytes can give (" + std::to_string(most) +
                     " bytes with the decoder's spare)");
    }

    // in_ checks every read against the image's bounds; pos_ is the offset of the next record
    // still to be checked.
    ByteReader in_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<InputFault> check_song_image(const uint8_t* image, std::size_t length)
{
    // Each call builds a fresh checker, so pos_ starts at 0.
    return first_fault([&] { ImageChecker(image, length).check(); });
}

// This is only a quick guess from the header size field; nothing past that field is read.
bool looks_like_song_image(const uint8_t* bytes, std::size_t length)
{
    return length >= song_header::size_at + sizeof(uint32_t) &&
           allowed_header_size(read_u32(bytes + song_header::size_at));
}

#include "song/image_check.h"

#include "song/bytes.h"
#include "song/image_layout.h"
#include "song/packed_cell.h"
#include "song/song.h"

using namespace image_layout;

namespace {

struct Fault {
    std::size_t offset;
    std::string message;
};

// Walks the image the way the loader does; every rule broken throws a Fault,
// caught once at the top.
class ImageChecker {
public:
    ImageChecker(const uint8_t* image, std::size_t length) : image_(image), length_(length) {}

    void check()
    {
        const unsigned channels = check_header();
        const unsigned pattern_count = image_[7];
        const unsigned instrument_count = image_[8];
        for (unsigned p = 0; p < pattern_count; ++p)
            check_pattern(p, channels);
        for (unsigned i = 1; i <= instrument_count; ++i)
            check_instrument(i);
        if (pos_ != length_)
            fail(pos_, std::to_string(length_ - pos_) + " bytes are left over after the last instrument");
    }

private:
    [[noreturn]] static void fail(std::size_t offset, std::string message)
    {
        throw Fault{offset, std::move(message)};
    }

    void need(std::size_t offset, std::size_t bytes, const std::string& what) const
    {
        if (offset > length_ || bytes > length_ - offset)
            fail(offset, "the image ends inside " + what + " (" + std::to_string(bytes) + " bytes needed, " +
                             std::to_string(offset > length_ ? 0 : length_ - offset) + " left)");
    }

    unsigned check_header()
    {
        need(0, 4, "the song header");
        const uint32_t header_size = read_u32(image_);
        if (header_size < song_header_min_bytes || header_size > song_header_bytes)
            fail(0, "song header size " + std::to_string(header_size) + " is not between " +
                        std::to_string(song_header_min_bytes) + " and " + std::to_string(song_header_bytes));
        need(0, header_size, "the song header");
        const unsigned channels = image_[6];
        if (channels < 1 || channels > 32)
            fail(6, "channel count " + std::to_string(channels) + " is not between 1 and 32");
        if (image_[10] == 0)
            fail(10, "initial tempo is 0 BPM");
        pos_ = header_size;
        return channels;
    }

    void check_pattern(unsigned index, unsigned channels)
    {
        const std::string name = "pattern " + std::to_string(index);
        need(pos_, pattern_header_bytes, "the header of " + name);
        const std::size_t rows = std::size_t{image_[pos_ + 4]} + 1;
        const std::size_t packed_size = read_u16(image_ + pos_ + 5);
        pos_ += pattern_header_bytes;
        if (packed_size == 0)
            return;
        const std::size_t start = pos_;
        const std::size_t end = start + packed_size;
        for (std::size_t cell = 0; cell < rows * channels; ++cell) {
            need(pos_, 1, "the cells of " + name);
            const std::size_t size = packed_cell_size(image_[pos_]);
            need(pos_, size, "the cells of " + name);
            if (pos_ + size > end)
                fail(pos_, name + ": its cells take more than its packed size of " + std::to_string(packed_size) +
                               " bytes");
            pos_ += size;
        }
        if (pos_ != end)
            fail(start - 2, name + ": packed size is " + std::to_string(packed_size) + " bytes but its cells take " +
                                std::to_string(pos_ - start));
    }

    void check_envelope(std::size_t start, const std::string& name, unsigned points_at, unsigned loop_start_at,
                        unsigned loop_end_at, unsigned type_at)
    {
        const unsigned points = image_[start + points_at];
        if (points > max_envelope_points)
            fail(start + points_at, name + " has " + std::to_string(points) + " points, more than 12");
        if (points < 2 || !(image_[start + type_at] & 4))
            return;
        for (unsigned at : {loop_start_at, loop_end_at})
            if (image_[start + at] >= points)
                fail(start + at, name + " loop point " + std::to_string(image_[start + at]) +
                                     " is not among its " + std::to_string(points) + " points");
    }

    void check_instrument(unsigned number)
    {
        const std::string name = "instrument " + std::to_string(number);
        const std::size_t start = pos_;
        need(start, 6, "the header of " + name);
        const uint32_t header_size = read_u32(image_ + start);
        const unsigned sample_count = read_u16(image_ + start + 4);
        if (sample_count > max_samples_per_instrument)
            fail(start + 4, name + " has " + std::to_string(sample_count) + " samples, more than 16");
        const std::size_t min_header =
            sample_count == 0 ? empty_instrument_header_bytes : instrument_fadeout_offset + 2;
        if (header_size < min_header)
            fail(start, name + ": header size " + std::to_string(header_size) + " is below " +
                            std::to_string(min_header));
        need(start, header_size, "the header of " + name);
        pos_ = start + header_size;
        if (sample_count == 0)
            return;

        for (unsigned key = 0; key < 96; ++key) {
            const unsigned entry = image_[start + instrument_stored_offset + key];
            if (entry >= sample_count && entry < max_samples_per_instrument)
                fail(start + instrument_stored_offset + key,
                     name + ": key map entry " + std::to_string(key) + " names sample " + std::to_string(entry) +
                         " of " + std::to_string(sample_count));
        }
        check_envelope(start, name + " volume envelope", 202, 205, 206, 210);
        check_envelope(start, name + " panning envelope", 203, 208, 209, 211);
        if (read_u16(image_ + start + instrument_fadeout_offset) >= 32768)
            fail(start + instrument_fadeout_offset, name + ": fade-out " +
                                                        std::to_string(read_u16(image_ + start + instrument_fadeout_offset)) +
                                                        " is 32768 or more");

        const std::size_t headers = pos_;
        need(headers, sample_count * sample_header_bytes, "the sample headers of " + name);
        pos_ += sample_count * sample_header_bytes;
        for (unsigned j = 0; j < sample_count; ++j)
            check_sample(headers + j * sample_header_bytes, name + " sample " + std::to_string(j));
    }

    void check_sample(std::size_t header, const std::string& name)
    {
        const uint32_t stored_size = read_u32(image_ + header);
        const uint32_t loop_start = read_u32(image_ + header + 4);
        const uint32_t loop_end = read_u32(image_ + header + 8);
        if (stored_size == 0) {
            if (loop_start != 0 || loop_end != 0)
                fail(header + 4, name + " has no data but a loop from " + std::to_string(loop_start) + " to " +
                                     std::to_string(loop_end));
            return;
        }
        const std::size_t block = pos_;
        need(block, block_header_bytes, "the data block of " + name);
        const uint32_t decoded_bytes = read_u32(image_ + block);
        const uint32_t source_bytes = read_u32(image_ + block + 4);
        const unsigned format_index = image_[block + 8];
        if (decoded_bytes % 2 != 0)
            fail(block, name + ": decoded size " + std::to_string(decoded_bytes) + " is odd");
        if (std::size_t{stored_size} != std::size_t{source_bytes} + block_header_bytes)
            fail(header, name + ": stored size " + std::to_string(stored_size) + " is not 11 + source size " +
                             std::to_string(source_bytes));
        if (format_index >= source_format_count)
            fail(block + 8, name + ": source format " + std::to_string(format_index) + " is not between 0 and 5");
        need(block, stored_size, "the data block of " + name);
        if (loop_start > loop_end || loop_end > decoded_bytes / 2)
            fail(header + 4, name + ": loop " + std::to_string(loop_start) + ".." + std::to_string(loop_end) +
                                 " does not lie within its " + std::to_string(decoded_bytes / 2) + " samples");
        pos_ += stored_size;
    }

    const uint8_t* image_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<ImageFault> check_song_image(const uint8_t* image, std::size_t length)
{
    try {
        ImageChecker(image, length).check();
    } catch (const Fault& fault) {
        return ImageFault{fault.offset, fault.message};
    }
    return std::nullopt;
}

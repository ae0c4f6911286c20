// The unpacker on damaged packed images: each fault is found, named and
// placed, and nothing is read or written outside the two blocks (each test
// hands over blocks of their exact sizes, which AddressSanitizer guards).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "song/unpack.h"
#include "tools/io/file_io.h"
#include "tools/pack/packer.h"
#include "tools/pack/stream_writer.h"

using namespace packed_model;

namespace {

// Unpacks from and into blocks of exactly the sizes given.
UnpackResult unpack_exactly(const std::vector<uint8_t>& packed, std::size_t out_size,
                            std::vector<uint8_t>* unpacked = nullptr)
{
    const auto in = std::make_unique<uint8_t[]>(packed.size());
    std::copy(packed.begin(), packed.end(), in.get());
    const auto out = std::make_unique<uint8_t[]>(out_size);
    const UnpackResult result = unpack(in.get(), packed.size(), out.get(), out_size);
    if (unpacked)
        unpacked->assign(out.get(), out.get() + out_size);
    return result;
}

const std::vector<uint8_t>& song_image()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(read_whole_file(SOURCE_DIR "/assets/song.img", bytes, error)) << error;
        return bytes;
    }();
    return image;
}

const std::vector<uint8_t>& packed_song()
{
    static const std::vector<uint8_t> packed = pack_image(song_image());
    return packed;
}

// The bytes the hand-written streams below unpack to, as far as they get.
const uint8_t abcd[] = {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'};

Op literal_op() { return {literal, 1, 0, 0}; }

// A stream written operation by operation: literals of abcd, then `then`.
std::vector<uint8_t> written(unsigned literals, std::vector<Op> then, uint32_t unpacked_size)
{
    StreamWriter writer(abcd, 0);
    for (unsigned i = 0; i < literals; ++i)
        writer.write(literal_op());
    for (const Op& op : then)
        writer.write(op);
    return writer.finish(unpacked_size);
}

}  // namespace

TEST(Unpack, TheHeaderTellsAPackedImageAndItsSize)
{
    const std::vector<uint8_t>& packed = packed_song();
    EXPECT_TRUE(is_packed_image(packed.data(), packed.size()));
    EXPECT_EQ(unpacked_size(packed.data(), packed.size()), song_image().size());
    EXPECT_FALSE(is_packed_image(packed.data(), packed_header_bytes - 1));
    EXPECT_EQ(unpacked_size(packed.data(), packed_header_bytes - 1), 0u);
    EXPECT_FALSE(is_packed_image(song_image().data(), song_image().size()));
    EXPECT_EQ(unpacked_size(song_image().data(), song_image().size()), 0u);
}

TEST(Unpack, StreamsWrittenByHandUnpack)
{
    std::vector<uint8_t> unpacked;
    // Four literals, a match four back, then the same distance again as rep0.
    const std::vector<uint8_t> packed = written(4, {{match, 2, 4, 0}, {rep, 2, 0, 0}}, 8);
    ASSERT_EQ(unpack_exactly(packed, 8, &unpacked).fault, UnpackFault::none);
    EXPECT_EQ(unpacked, std::vector<uint8_t>(abcd, abcd + 8));

    // Every kind of operation, with literal contexts of three bits.
    const uint8_t repeated[] = {'x', 'y', 'x', 'y', 'y', 'y', 'y', 'y', 'y', 'y', 'y', 'z'};
    StreamWriter writer(repeated, 3);
    writer.write(literal_op());
    writer.write(literal_op());
    writer.write({match, 2, 2, 0});  // xy; the distances: 2
    writer.write({match, 1, 1, 0});  // y; 1 2
    writer.write({rep, 4, 0, 1});    // yyyy from 2 back; 2 1
    writer.write({rep, 2, 0, 0});    // yy
    writer.write(literal_op());      // z, as its difference from the y 2 back
    const std::vector<uint8_t> packed_repeated = writer.finish(sizeof repeated);
    ASSERT_EQ(unpack_exactly(packed_repeated, sizeof repeated, &unpacked).fault, UnpackFault::none);
    EXPECT_EQ(unpacked, std::vector<uint8_t>(repeated, repeated + sizeof repeated));
}

TEST(Unpack, AnEmptyImageIsAHeaderAndASettingsByte)
{
    const std::vector<uint8_t> packed = pack_image({});
    EXPECT_EQ(packed.size(), packed_header_bytes + 1);
    EXPECT_EQ(unpack_exactly(packed, 0).fault, UnpackFault::none);
}

// Cut anywhere after the header, a stream is found short exactly where it
// ends: whatever the decoder took from beyond the end it did not trust.
TEST(Unpack, ACutStreamIsTruncatedWhereItEnds)
{
    const std::vector<uint8_t>& packed = packed_song();
    for (const std::size_t size : {packed_header_bytes, packed_header_bytes + 1, packed_header_bytes + 3,
                                   packed_header_bytes + 4, std::size_t(100), packed.size() / 2,
                                   packed.size() - 4, packed.size() - 1}) {
        const std::vector<uint8_t> cut(packed.begin(), packed.begin() + std::ptrdiff_t(size));
        const UnpackResult result = unpack_exactly(cut, song_image().size());
        EXPECT_EQ(result.fault, UnpackFault::truncated) << "cut to " << size;
        EXPECT_EQ(result.offset, size) << "cut to " << size;
    }
}

// Where a fault lies: an exact offset, the end of the packed bytes, or for
// faults found while decoding, anywhere from the stream's start to its end.
constexpr std::size_t at_the_end = SIZE_MAX;
constexpr std::size_t in_the_stream = SIZE_MAX - 1;

struct DamagedCase {
    const char* name;
    std::function<std::vector<uint8_t>()> packed;
    std::size_t out_size;
    UnpackFault fault;
    std::size_t offset;
};

TEST(Unpack, DamagedImagesAreRefusedWithTheirFaultAndOffset)
{
    const std::size_t song_size = song_image().size();
    const auto damaged = [](std::size_t at, uint8_t value) {
        return [=] {
            std::vector<uint8_t> packed = packed_song();
            packed[at] = value;
            return packed;
        };
    };
    const std::vector<DamagedCase> cases = {
        {"no whole header", [] { return std::vector<uint8_t>(packed_song().begin(), packed_song().begin() + 7); },
         song_size, UnpackFault::not_packed, 0},
        {"wrong magic", damaged(0, 'X'), song_size, UnpackFault::not_packed, 0},
        {"wrong version", damaged(3, 2), song_size, UnpackFault::not_packed, 0},
        {"size not the one asked for", [] { return packed_song(); }, song_size - 1, UnpackFault::wrong_size, 4},
        {"literal context bits out of range", damaged(packed_header_bytes, max_literal_context_bits + 1), song_size,
         UnpackFault::bad_settings, packed_header_bytes},
        {"first copy from before the start", [] { return written(1, {{match, 3, 2, 0}}, 4); }, 4,
         UnpackFault::bad_distance, in_the_stream},
        {"rep0 before any copy", [] { return written(1, {{rep, 2, 0, 0}}, 3); }, 3, UnpackFault::bad_distance,
         in_the_stream},
        {"rep3 never set after a match", [] { return written(4, {{match, 2, 4, 0}, {rep, 1, 0, 3}}, 7); }, 7,
         UnpackFault::bad_distance, in_the_stream},
        {"copy past the end", [] { return written(4, {{match, 5, 4, 0}}, 8); }, 8, UnpackFault::bad_length,
         in_the_stream},
        {"header promises more than the stream gives",
         [] {
             std::vector<uint8_t> packed = written(4, {{match, 4, 4, 0}}, 8);
             packed[4] = 100;
             return packed;
         },
         100, UnpackFault::truncated, at_the_end},
        {"a byte after the end",
         [] {
             std::vector<uint8_t> packed = packed_song();
             packed.push_back(0);
             return packed;
         },
         song_size, UnpackFault::trailing_bytes, packed_song().size()},
        {"last byte changed", damaged(packed_song().size() - 1, uint8_t(packed_song().back() ^ 1)), song_size,
         UnpackFault::unclean_end, at_the_end},
    };
    for (const DamagedCase& c : cases) {
        const std::vector<uint8_t> packed = c.packed();
        const UnpackResult result = unpack_exactly(packed, c.out_size);
        EXPECT_EQ(result.fault, c.fault) << c.name;
        if (c.offset == in_the_stream) {
            EXPECT_GT(result.offset, packed_header_bytes) << c.name;
            EXPECT_LE(result.offset, packed.size()) << c.name;
        } else {
            EXPECT_EQ(result.offset, c.offset == at_the_end ? packed.size() : c.offset) << c.name;
        }
    }
}

// A copy found bad at the start of a long stream is placed where the decoder
// was reading then, a few bytes in, not at the stream's end.
TEST(Unpack, AFaultWhileDecodingIsPlacedWhereTheDecoderWas)
{
    std::vector<Op> ops = {{match, 3, 2, 0}};
    for (int i = 0; i < 4000; ++i)
        ops.push_back({rep, 1, 0, 0});
    const std::vector<uint8_t> packed = written(1, ops, 4004);
    const UnpackResult result = unpack_exactly(packed, 4004);
    EXPECT_EQ(result.fault, UnpackFault::bad_distance);
    EXPECT_GT(result.offset, packed_header_bytes + 1);
    EXPECT_LT(result.offset, packed_header_bytes + 1 + 8);
}

// Bits flipped through the stream: the decoder refuses each result, staying
// inside both blocks (which AddressSanitizer checks).
TEST(Unpack, FlippedBitsAreRefused)
{
    const std::vector<uint8_t>& packed = packed_song();
    for (std::size_t at = packed_header_bytes + 1; at < packed.size(); at += packed.size() / 32) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> flipped = packed;
            flipped[at] ^= uint8_t(1 << bit);
            const UnpackResult result = unpack_exactly(flipped, song_image().size());
            EXPECT_NE(result.fault, UnpackFault::none) << "byte " << at << " bit " << bit;
            EXPECT_LE(result.offset, flipped.size());
        }
    }
}

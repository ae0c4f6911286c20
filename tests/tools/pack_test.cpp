// The packer: whatever the bytes, they unpack again to themselves; the same
// bytes always pack alike; and the embedded song packs to the size and bytes
// pinned here, which every machine must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "song/unpack.h"
#include "tests/support/test_data.h"
#include "tools/io/file_io.h"
#include "tools/pack/fault_text.h"
#include "tools/pack/packer.h"

namespace {

// Packs the bytes and unpacks them again, between blocks of their exact
// sizes (which AddressSanitizer guards).
void expect_round_trip(const std::vector<uint8_t>& bytes, const std::string& name)
{
    const std::vector<uint8_t> packed = pack_image(bytes);
    ASSERT_EQ(unpacked_size(packed.data(), packed.size()), bytes.size()) << name;
    const auto in = std::make_unique<uint8_t[]>(packed.size());
    std::copy(packed.begin(), packed.end(), in.get());
    const auto out = std::make_unique<uint8_t[]>(bytes.size());
    const UnpackResult result = unpack(in.get(), packed.size(), out.get(), bytes.size());
    ASSERT_EQ(result.fault, UnpackFault::none)
        << name << ": " << unpack_fault_text(result.fault) << " at offset " << result.offset;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.get())) << name;
}

std::vector<uint8_t> random_bytes(std::size_t count)
{
    std::mt19937 generator(25);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator() >> 24);
    return bytes;
}

// 64-bit FNV-1a: a fingerprint of the packed bytes.
uint64_t fingerprint(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (const uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

std::vector<uint8_t> song_image()
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(read_whole_file(SOURCE_DIR "/assets/song.img", bytes, error)) << error;
    return bytes;
}

// The files of a folder below tests/data, recursively, in name order.
std::vector<std::string> data_files(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> names;
    const std::filesystem::path root = std::filesystem::path(TEST_DATA_DIR) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            names.push_back(std::filesystem::relative(entry.path(), TEST_DATA_DIR).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Pack, BytesMadeInCodeComeBack)
{
    std::vector<uint8_t> stride;
    for (int i = 0; i < 20000; ++i)
        stride.insert(stride.end(), {0x41, 0x80, 0x13, 0xfe, 0x07});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {0x5a}},
        {"100 KB of zeros", std::vector<uint8_t>(100000, 0)},
        {"random bytes", random_bytes(100000)},
        {"a 5-byte stride", stride},
    };
    for (const auto& c : cases)
        expect_round_trip(c.bytes, c.name);
}

TEST(Pack, RepeatsShrinkToAFewBytesAndNoiseGrowsLittle)
{
    EXPECT_LT(pack_image(std::vector<uint8_t>(100000, 0)).size(), 32u);
    std::vector<uint8_t> stride;
    for (int i = 0; i < 20000; ++i)
        stride.insert(stride.end(), {0x41, 0x80, 0x13, 0xfe, 0x07});
    EXPECT_LT(pack_image(stride).size(), 48u);
    // Random bytes can only grow: by the header and what the probabilities
    // of literals never quite learn, under 2 %.
    EXPECT_LT(pack_image(random_bytes(100000)).size(), 102000u);
}

TEST(Pack, KeptImagesComeBack)
{
    for (const std::string& name : data_files("", ".img"))
        expect_round_trip(read_test_data(name), name);
    expect_round_trip(song_image(), "assets/song.img");
}

// The fuzzers' song images, in eight groups by their names, so that the
// suite runs the groups side by side.
constexpr int fuzz_image_groups = 8;

class PackKeptFuzzImages : public testing::TestWithParam<int> {};

TEST_P(PackKeptFuzzImages, ComeBack)
{
    for (const std::string& name : data_files("fuzz/images", "")) {
        int sum = 0;
        for (const char c : name)
            sum += static_cast<unsigned char>(c);
        if (sum % fuzz_image_groups == GetParam())
            expect_round_trip(read_test_data(name), name);
    }
}

INSTANTIATE_TEST_SUITE_P(Group, PackKeptFuzzImages, testing::Range(0, fuzz_image_groups));

TEST(Pack, TheSameBytesPackAlike)
{
    const std::vector<uint8_t> image = song_image();
    EXPECT_EQ(pack_image(image), pack_image(image));
}

// Pinned: a change to the packer that changes its output changes these, on
// purpose or not; a machine that packs differently fails here.
TEST(Pack, TheEmbeddedSongPacksToThePinnedBytes)
{
    const std::vector<uint8_t> packed = pack_image(song_image());
    EXPECT_EQ(packed.size(), 6583u);
    EXPECT_EQ(fingerprint(packed), 0xf33b96544c8a79bfu);
}

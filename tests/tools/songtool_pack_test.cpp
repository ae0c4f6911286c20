// songtool pack, and packed images in the commands that read images.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string embedded_path = SOURCE_DIR "/assets/song.img";

}  // namespace

// Packed and unpacked again, the image comes back byte for byte, and every
// command takes the packed file as it takes the plain one.
TEST(SongtoolPack, PackedImagesReadAsThePlainOnes)
{
    const TempFolder folder;
    const std::string packed = folder.file("song.pk");
    const ProgramResult pack = run_program(SONGTOOL_PATH, {"pack", embedded_path, "-o", packed}, "");
    ASSERT_EQ(pack.exit_status, 0) << pack.err;
    const std::vector<uint8_t> plain = read_bytes(embedded_path);
    const std::vector<uint8_t> packed_bytes = read_bytes(packed);
    EXPECT_LT(packed_bytes.size(), plain.size() / 3);
    EXPECT_EQ(pack.out, packed + ": " + std::to_string(packed_bytes.size()) + " bytes, packed from " + embedded_path +
                            " (26977 bytes unpacked)\n");

    const ProgramResult unpack = run_program(SONGTOOL_PATH, {"pack", "--unpack", packed, "-o", folder.file("back.img")}, "");
    ASSERT_EQ(unpack.exit_status, 0) << unpack.err;
    EXPECT_TRUE(read_bytes(folder.file("back.img")) == plain);
    // The embedded song packs as the player carries it.
    ASSERT_EQ(run_program(SONGTOOL_PATH, {"pack", "--embedded", "-o", folder.file("embedded.pk")}, "").exit_status, 0);
    EXPECT_TRUE(read_bytes(folder.file("embedded.pk")) == packed_bytes);

    EXPECT_EQ(run_program(SONGTOOL_PATH, {"validate", packed}, "").exit_status, 0);
    const ProgramResult from_packed = run_program(SONGTOOL_PATH, {"render", packed, "-o", "-", "--seconds", "2"}, "");
    const ProgramResult from_plain =
        run_program(SONGTOOL_PATH, {"render", embedded_path, "-o", "-", "--seconds", "2"}, "");
    ASSERT_EQ(from_packed.exit_status, 0) << from_packed.err;
    EXPECT_TRUE(from_packed.out == from_plain.out);

    const ProgramResult info_packed = run_program(SONGTOOL_PATH, {"info", packed}, "");
    const ProgramResult info_plain = run_program(SONGTOOL_PATH, {"info", embedded_path}, "");
    const std::string packed_size = std::to_string(packed_bytes.size());
    EXPECT_EQ(info_plain.out.rfind(embedded_path + ": 26977 bytes, " + packed_size + " packed (", 0), 0u)
        << info_plain.out;
    EXPECT_EQ(info_packed.out.rfind(packed + ": " + packed_size + " bytes packed (", 0), 0u) << info_packed.out;
    // Below the first line both tell the same.
    EXPECT_EQ(info_packed.out.substr(info_packed.out.find('\n')), info_plain.out.substr(info_plain.out.find('\n')));
}

// A damaged packed image is refused in one line naming the offset in the
// packed bytes, and nothing is written.
TEST(SongtoolPack, RefusesDamagedPackedImages)
{
    const TempFolder folder;
    const std::string packed = folder.file("song.pk");
    ASSERT_EQ(run_program(SONGTOOL_PATH, {"pack", embedded_path, "-o", packed}, "").exit_status, 0);
    std::vector<uint8_t> bytes = read_bytes(packed);
    const std::size_t cut_at = bytes.size() / 2;
    bytes.resize(cut_at);
    const std::string cut = folder.write("cut.pk", bytes);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"validate", cut},
                                               {"info", cut},
                                               {"render", cut, "-o", folder.file("out.wav")},
                                               {"pack", "--unpack", cut, "-o", folder.file("out.img")}}) {
        SCOPED_TRACE(args[0]);
        const ProgramResult result = run_program(SONGTOOL_PATH, args, "");
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err.rfind(cut + ": offset ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(": packed image: "), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.img")));

    // A header that promises more than any image holds.
    std::vector<uint8_t> huge = read_bytes(packed);
    huge[7] = 0x7F;
    const std::string claim = folder.write("huge.pk", huge);
    const ProgramResult result = run_program(SONGTOOL_PATH, {"validate", claim}, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("more than a song image holds"), std::string::npos) << result.err;
}

// Every input kept in tests/data/fuzz, run through its fuzzer's target: each
// is refused cleanly or plays, with no crash, no sanitizer report, no
// converted image that the checker refuses and no packed input that does not
// unpack to itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/test_data.h"

namespace {

using FuzzTarget = void (*)(const uint8_t*, std::size_t);

// Runs the folder's inputs in name order. A fault ends the program, so each
// input is named on stderr before it runs: the last name is the culprit.
void replay_folder(const std::string& folder, FuzzTarget target)
{
    const std::filesystem::path path = std::filesystem::path(TEST_DATA_DIR) / "fuzz" / folder;
    ASSERT_TRUE(std::filesystem::is_directory(path)) << path;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string relative = "fuzz/" + folder + "/" + name;
        std::cerr << "replaying " << relative << '\n';
        const std::vector<uint8_t> bytes = read_test_data(relative);
        // In a block of its exact size, as the fuzzer hands it over, so that
        // AddressSanitizer sees a read past its end.
        const auto exact = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        target(exact.get(), bytes.size());
    }
}

TEST(KeptFuzzInputs, SongImagesAreRefusedOrPlay)
{
    replay_folder("images", fuzz_song_image);
}

TEST(KeptFuzzInputs, XmModulesAreRefusedOrConvertAndPlay)
{
    replay_folder("xm", fuzz_xm_module);
}

TEST(KeptFuzzInputs, PackedStreamsAreRefusedOrUnpackAndPackBack)
{
    replay_folder("packed", fuzz_packed_stream);
}

}  // namespace

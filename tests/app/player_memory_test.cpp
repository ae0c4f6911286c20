// The player when the system refuses memory for its song or for the buffers
// it plays from: it says so on standard error and ends with status 1, having
// started nothing (the terminal is not yet taken out of line mode then).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "song/memory.h"
#include "song/song.h"
#include "tests/app/expected_banner.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/embedded_image.h"
#include "tests/support/run_program.h"

TEST(Player, SaysWhenMemoryRunsOut)
{
    NoSoundDevice no_device;
    const std::vector<uint8_t>& image = embedded_image();
    mem_refuse_after(SIZE_MAX);
    Song* song = song_load(image.data());
    const std::size_t song_blocks = SIZE_MAX - mem_refuse_after(SIZE_MAX);
    song_free(song);
    // The player unpacks its image into one block first. None for the
    // image, the image but none for the song, all of the song but its last
    // block, the song but no buffer, the song and two buffers of three.
    const std::size_t image_blocks = 1;
    for (std::size_t granted : {std::size_t{0}, image_blocks, image_blocks + song_blocks - 1,
                                image_blocks + song_blocks, image_blocks + song_blocks + 2}) {
        SCOPED_TRACE(granted);
        const ProgramResult result = run_program(MARIGAUNT_SHORT_OF_MEMORY_PATH, {}, "\x1b",
                                                 {"MARIGAUNT_MEMORY_BLOCKS=" + std::to_string(granted)});
        EXPECT_EQ(result.out, expected_banner);
        EXPECT_NE(result.err.find("marigaunt: not enough memory to play the song\n"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.exit_status, 1);
    }
    // With enough it plays until the Escape.
    const ProgramResult enough = run_program(MARIGAUNT_SHORT_OF_MEMORY_PATH, {}, "\x1b",
                                             {"MARIGAUNT_MEMORY_BLOCKS=" + std::to_string(image_blocks + song_blocks + 3)});
    EXPECT_EQ(enough.err.find("not enough memory"), std::string::npos) << enough.err;
    EXPECT_NE(enough.exit_status, 1);
}

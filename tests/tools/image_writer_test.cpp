/*
 * These tests check that pack_cell writes the byte forms listed below and that write_song_image
 * throws invalid_argument for a song too large for its format.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/song_builder.h"

TEST(ImageWriter, PacksEachCellInItsShortestForm)
{
    struct Case {
        PatternCell cell;
        std::vector<uint8_t> packed;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {0x80}},
        {{49, 0, 0, 0, 0}, {0x81, 49}},
        {{0, 2, 0, 0x0C, 0}, {0x8A, 2, 0x0C}},
        {{97, 1, 0x10, 0x0F, 3}, {97, 1, 0x10, 0x0F, 3}},
        {{0, 0, 0, 0, 0x20}, {0x90, 0x20}},
    };
    // A lead byte with 0x80 set lists the fields that follow: 0x8A is 0x80 | 0x02 | 0x08, so
    // instrument and effect follow. A full cell is written as its five raw bytes.
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        pack_cell(c.cell, out);
        EXPECT_EQ(out, c.packed);
    }
}

TEST(ImageWriter, RefusesWhatTheFormatCannotHold)
{
    ImageSong song = make_song(1);
    song.patterns.resize(1);
    // 257 rows, 33 channels and 17 samples in one instrument are each refused.
    song.patterns[0].rows = 257;
    EXPECT_THROW(write_song_image(song), std::invalid_argument);

    // Pattern 0 is played twice, so the module's order list holds two entries.
    song = make_song(33);
    EXPECT_THROW(write_song_image(song), std::invalid_argument);

    song = make_song(1);
    song.instruments.resize(1);
    song.instruments[0].samples.resize(17);
    EXPECT_THROW(write_song_image(song), std::invalid_argument);
}

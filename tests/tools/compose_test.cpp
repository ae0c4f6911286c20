/*
 * Checks the song composer. The committed image must equal what compose_song now builds, note
 * names must map to note numbers, and an echo of a Sheet line must follow the lead a third lower
 * in the scale. The tests read cells back through Sheet::at.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/compose/parts.h"
#include "tools/compose/song.h"

TEST(Compose, CommittedSongIsRegenerable)
{
    std::ifstream file(SOURCE_DIR "/assets/song.img", std::ios::binary);
    const std::vector<uint8_t> committed{std::istreambuf_iterator<char>(file), {}};
    const std::vector<uint8_t> generated = compose_song();
    EXPECT_EQ(generated.size(), song_image_bytes);
    // When the bytes differ, the message names the command that rewrites the committed image.
    EXPECT_TRUE(generated == committed) << "run build/bin/compose_song assets/song.img";
}

TEST(Compose, ReadsNoteNames)
{
    // C0 is 1 and each semitone adds one, so C4 = 1 + 48 = 49, F#2 = 1 + 24 + 6 = 31 and B7 = 1 +
    // 84 + 11 = 96.
    const std::pair<const char*, int> cases[] = {{"C0", 1}, {"C4", 49}, {"A4", 58}, {"F#2", 31}, {"Bb3", 47}, {"B7", 96}};
    for (const auto& [name, number] : cases)
        EXPECT_EQ(note(name), number) << name;
    // These are a letter outside A to G, a missing octave, an octave past 7, a lowercase letter
    // and an extra digit.
    for (const char* bad : {"H4", "C", "C#", "C8", "c4", "A44"})
        EXPECT_THROW(note(bad), std::invalid_argument) << bad;
}

TEST(Compose, HarmonyFollowsTheScaleOfAMinor)
{
    Sheet sheet(4);
    // "~" makes the echoed cell legato without an instrument, "/" makes it slide with tone
    // portamento, and "^" becomes note 97.
    sheet.line(0, 0, 1, "A5 ~C6 /G#5 ^", pulse);
    echo(sheet, {0, 1, 0, 3, 0, saw, 20, 0x40, true, true});
    const PatternCell first = sheet.at(0, 1);
    EXPECT_EQ(first.note, note("F5"));
    EXPECT_EQ(first.instrument, saw);
    EXPECT_EQ(first.volume, set_volume(20));
    EXPECT_EQ(sheet.at(1, 1).note, note("A5"));
    EXPECT_EQ(sheet.at(1, 1).instrument, 0) << "legato";
    EXPECT_EQ(sheet.at(2, 1).note, note("E5"));
    EXPECT_EQ(sheet.at(2, 1).effect, effect_tone_portamento);
    EXPECT_EQ(sheet.at(3, 1).note, 97);
}

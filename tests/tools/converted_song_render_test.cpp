#include <gtest/gtest.h>

#include <cmath>

#include "song/image_check.h"
#include "tests/support/xm_builder.h"
#include "tools/convert/xm_convert.h"
#include "tools/render/song_render.h"
#include "tools/xm/xm_reader.h"

namespace {

constexpr int period_samples = 32;  // one cycle of the test tone
constexpr std::size_t row_frames = 6 * 882;

// A module playing a looped square wave at the given notes, one per row.
std::vector<uint8_t> converted_notes(const std::vector<uint8_t>& notes, uint8_t panning)
{
    XmFile file;
    file.channels = 1;
    file.patterns = {xm_pattern(int(notes.size()), 1)};
    for (std::size_t row = 0; row < notes.size(); ++row)
        xm_cell(file.patterns[0], 1, int(row), 0) = {notes[row], uint8_t(row == 0 ? 1 : 0), 0, 0, 0};
    XmFileSample tone;
    for (int i = 0; i < 100 * period_samples; ++i)
        tone.data.push_back(static_cast<int16_t>(i % period_samples < period_samples / 2 ? 12000 : -12000));
    tone.loop_length = static_cast<uint32_t>(tone.data.size());
    tone.loop_bits = 1;
    tone.panning = panning;
    file.instruments = {xm_instrument_with(tone)};

    const std::vector<uint8_t> bytes = build_xm(file);
    XmModule module;
    EXPECT_FALSE(read_xm(bytes.data(), bytes.size(), module));
    const std::vector<uint8_t> image = write_song_image(convert_xm(module, {}).song);
    EXPECT_FALSE(check_song_image(image.data(), image.size()));
    return image;
}

std::vector<int16_t> render(const std::vector<uint8_t>& image, std::size_t rows)
{
    std::vector<int16_t> frames;
    render_song(image.data(), {0, rows * row_frames}, [&](const int16_t* block, std::size_t count) {
        frames.insert(frames.end(), block, block + 2 * count);
        return true;
    });
    return frames;
}

// The pitch of one channel of a row, from its sign changes, leaving out the
// note's first frames where it ramps in.
double row_frequency(const std::vector<int16_t>& frames, std::size_t row, int channel)
{
    const std::size_t start = row * row_frames + 1000;
    const std::size_t end = (row + 1) * row_frames - 100;
    int changes = 0;
    for (std::size_t frame = start + 1; frame < end; ++frame)
        changes += (frames[2 * frame + channel] >= 0) != (frames[2 * (frame - 1) + channel] >= 0);
    return changes / 2.0 / (double(end - start) / render_rate);
}

int peak(const std::vector<int16_t>& frames, std::size_t row, int channel)
{
    int peak = 0;
    for (std::size_t frame = row * row_frames + 300; frame < (row + 1) * row_frames; ++frame)
        peak = std::max(peak, std::abs(int(frames[2 * frame + channel])));
    return peak;
}

}  // namespace

// The notes of a converted module sound at their pitch, on the side the
// module pans them to, and stop at key-off.
TEST(ConvertedSongRender, PlaysTheModulesNotes)
{
    const std::vector<uint8_t> notes = {49, 56, 61, 97};  // C-4, G-4, C-5, key-off
    const std::vector<int16_t> frames = render(converted_notes(notes, 0), notes.size());
    const double c4 = 8363.0 / period_samples;
    const double expected[] = {c4, c4 * std::pow(2.0, 7 / 12.0), 2 * c4};
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_NEAR(row_frequency(frames, row, 0), expected[row], expected[row] * 0.02) << "row " << row;
        EXPECT_GT(peak(frames, row, 0), 2000) << "row " << row;
        EXPECT_EQ(peak(frames, row, 1), 0) << "row " << row << ": panned fully left in the module";
    }
    EXPECT_EQ(peak(frames, 3, 0), 0) << "key-off without a volume envelope silences at once";

    const std::vector<int16_t> right = render(converted_notes(notes, 255), 1);
    EXPECT_EQ(peak(right, 0, 0), 0);
    EXPECT_GT(peak(right, 0, 1), 2000);

    EXPECT_EQ(render(converted_notes(notes, 0), notes.size()), frames) << "every render gives the same bytes";
}

// Songs played tick by tick without a device, for tests that follow the channel
// and voice fields the replayer changes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mixer/mixer.h"
#include "output/audio.h"
#include "replay/channel.h"
#include "replay/replayer.h"
#include "replay/sequencer.h"
#include "tests/support/engine_reset.h"
#include "tests/support/song_builder.h"

// Update flags as the expected tables name them.
using Flags = uint8_t;
inline constexpr Flags pitch_only = update_pitch;
inline constexpr Flags pitch_and_volume = update_pitch | update_volume;
inline constexpr Flags pitch_volume_panning = pitch_and_volume | update_panning;
inline constexpr Flags triggered = pitch_and_volume | update_trigger;
inline constexpr Flags triggered_with_panning = pitch_volume_panning | update_trigger;

class ReplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        reset_engine();
        audio_configure(44100);
    }

    // Loads the song and puts it at its start with the given global volume, all voices idle.
    Song* start(const ImageSong& description, int32_t global_volume = 64)
    {
        audio_configure(44100);
        song_ = std::make_unique<LoadedSong>(description);
        song_start(song_->get(), global_volume);
        return song_->get();
    }

    // Runs `ticks` ticks of the started song and records `fields(channel)` after each.
    template <typename Fields>
    auto trace(int ticks, Fields fields, int channel = 0)
    {
        std::vector<decltype(fields(replayer.channel_table[channel]))> values;
        for (int n = 0; n < ticks; ++n) {
            song_tick(song_->get());
            values.push_back(fields(replayer.channel_table[channel]));
        }
        return values;
    }

    // Runs `ticks` ticks of the started song.
    void play(int ticks)
    {
        for (int n = 0; n < ticks; ++n)
            song_tick(song_->get());
    }

    Song* song() const { return song_->get(); }

private:
    std::unique_ptr<LoadedSong> song_;
};

// The cells of consecutive rows on channel 0.
inline std::vector<PlacedCell> rows_of(const std::vector<PatternCell>& cells)
{
    std::vector<PlacedCell> placed;
    for (std::size_t row = 0; row < cells.size(); ++row)
        placed.push_back({static_cast<int>(row), 0, cells[row]});
    return placed;
}

// One instrument of one sample, the sample as given.
inline ImageInstrument plain_instrument(ImageSample sample = {})
{
    return instrument_with(std::move(sample));
}

// A one-channel song of one pattern holding the given cells of channel 0, with
// `instruments` and the speed given.
inline ImageSong song_of(const std::vector<PlacedCell>& cells, std::vector<ImageInstrument> instruments,
                         uint8_t speed = 6, uint8_t channels = 1)
{
    ImageSong song = make_song(channels);
    song.initial_speed = speed;
    song.patterns = {pattern_with(16, channels, cells)};
    song.orders = {0};
    song.instruments = std::move(instruments);
    return song;
}

/*
 * Builds the pieces of a song description for tests and holds a loaded song. LoadedSong writes a
 * description to an image, keeps that image, loads the song from it, and stops playback of that
 * song before freeing it.
 */
#include "tests/support/song_builder.h"

#include "output/playback.h"

ImageSong make_song(uint8_t channels)
{
    ImageSong song;
    song.channel_count = channels;
    return song;
}

ImageInstrument instrument_with(ImageSample sample)
{
    ImageInstrument instrument;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}

ImagePattern pattern_with(int rows, uint8_t channels, const std::vector<PlacedCell>& cells)
{
    ImagePattern pattern;
    pattern.rows = rows;
    // Cells are row-major at row × channels + channel, so with 2 channels, row 3 channel 1 is cell
    // 7; at() throws for a cell outside the grid.
    pattern.cells.resize(static_cast<std::size_t>(rows) * channels);
    for (const PlacedCell& placed : cells)
        pattern.cells.at(static_cast<std::size_t>(placed.row) * channels + placed.channel) = placed.cell;
    return pattern;
}

ImageSample sample_of_bytes(std::vector<uint8_t> codec_bytes, uint8_t format_index)
{
    ImageSample sample;
    // Counts two decoded bytes per codec byte, so a 7-byte block gives 14.
    sample.decoded_bytes = static_cast<uint32_t>(codec_bytes.size() * 2);
    sample.format_index = format_index;
    sample.codec_bytes = std::move(codec_bytes);
    return sample;
}

std::vector<uint8_t> ms_adpcm_line(int16_t first, int16_t second, bool whole_block)
{
    std::vector<uint8_t> block(whole_block ? 256 : 7, 0);
    block[0] = 1;   // coefficient pair
    block[1] = 16;  // delta
    block[3] = static_cast<uint8_t>(second);
    block[4] = static_cast<uint8_t>(second >> 8);
    // The header's later sample slot holds the first sample decoded, so first goes here and second
    // goes in the earlier slot.
    block[5] = static_cast<uint8_t>(first);
    block[6] = static_cast<uint8_t>(first >> 8);
    return block;
}

// song_load reads from image_.data(), so image_ must be declared, and therefore initialised,
// before song_.
LoadedSong::LoadedSong(std::vector<uint8_t> image) : image_(std::move(image)), song_(song_load(image_.data())) {}

LoadedSong::~LoadedSong()
{
    // A test may end with its song still playing; the render side lets go first.
    if (playback.playing_song == song_)
        playback_stop();
    song_free(song_);
}

// Songs built in code for tests: a description, its image, and the loaded song.
#pragma once

#include <cstdint>
#include <vector>

#include "song/song.h"
#include "tools/image/image_writer.h"

// A song of the given channels with no patterns or instruments yet.
ImageSong make_song(uint8_t channels);

// An instrument whose keymap sends every note to sample 0, holding that sample.
ImageInstrument instrument_with(ImageSample sample);

// A cell placed at a row and channel of a pattern.
struct PlacedCell {
    int row;
    int channel;
    PatternCell cell;
};

// A pattern of `rows` rows for `channels` channels, empty but for the cells given.
ImagePattern pattern_with(int rows, uint8_t channels, const std::vector<PlacedCell>& cells);

// A sample of the given codec bytes; decoded_bytes covers one sample per byte.
ImageSample sample_of_bytes(std::vector<uint8_t> codec_bytes, uint8_t format_index = 0);

// Microsoft ADPCM codec bytes (source format 2) whose codes are all 0 and
// whose coefficient pair is (512, -256): each sample continues the line
// through the two before it, so the block decodes to first, second,
// 2 x second - first, ... A block cut right after its header decodes to the
// two header samples alone.
std::vector<uint8_t> ms_adpcm_line(int16_t first, int16_t second, bool whole_block = true);

// Loads an image for the lifetime of the object.
class LoadedSong {
public:
    explicit LoadedSong(const ImageSong& description) : LoadedSong(write_song_image(description)) {}
    explicit LoadedSong(std::vector<uint8_t> image);
    ~LoadedSong();
    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;

    Song* operator->() const { return song_; }
    Song* get() const { return song_; }
    const std::vector<uint8_t>& image() const { return image_; }

private:
    std::vector<uint8_t> image_;
    Song* song_;
};

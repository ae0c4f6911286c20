#include "tests/support/song_builder.h"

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

ImageSample sample_of_bytes(std::vector<uint8_t> codec_bytes, uint8_t format_index)
{
    ImageSample sample;
    sample.decoded_bytes = static_cast<uint32_t>(codec_bytes.size() * 2);
    sample.format_index = format_index;
    sample.codec_bytes = std::move(codec_bytes);
    return sample;
}

LoadedSong::LoadedSong(std::vector<uint8_t> image) : image_(std::move(image)), song_(song_load(image_.data())) {}

LoadedSong::~LoadedSong()
{
    song_free(song_);
}

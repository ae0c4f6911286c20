#include "tools/export/image_export.h"

#include <algorithm>
#include <new>

#include "song/image_layout.h"
#include "song/song.h"
#include "tools/codecs/sample_codec.h"
#include "tools/convert/cell_mapping.h"
#include "tools/image/image_reader.h"

namespace {

constexpr char tracker_name[] = "songtool export";
// The player plays an order that names no stored pattern as one row.
constexpr int unstored_pattern_rows = 1;

// The player's own song, for its decoded samples.
class LoadedImage {
public:
    explicit LoadedImage(const uint8_t* image) : song_(song_load(image))
    {
        if (!song_)
            throw std::bad_alloc();
    }
    ~LoadedImage() { song_free(song_); }
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;

    const Sample& sample(std::size_t instrument, std::size_t sample) const
    {
        return *song_->instruments[instrument].samples[sample];
    }

private:
    Song* song_;
};

std::string numbers_text(const std::vector<unsigned>& numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
    return text;
}

class Exporter {
public:
    explicit Exporter(const uint8_t* image) : contents_(read_song_image(image)), loaded_(image) {}

    ImageExport run(const std::string& name)
    {
        const ImageSong& song = contents_.song;
        XmModule& module = result_.module;
        module.name = name;
        module.tracker = tracker_name;
        // FastTracker 2 takes an even number of channels; the converter
        // leaves an empty last channel out again.
        module.channels = song.channel_count + (song.channel_count & 1u);
        module.restart_position = song.restart_position;
        module.speed = song.initial_speed;
        module.bpm = song.initial_bpm;
        for (const ImagePattern& pattern : song.patterns)
            module.patterns.push_back(module_pattern(pattern));
        map_orders();
        map_instruments();
        return std::move(result_);
    }

private:
    XmPattern module_pattern(const ImagePattern& pattern) const
    {
        const unsigned channels = contents_.song.channel_count;
        XmPattern out;
        out.rows = pattern.rows;
        out.cells.resize(std::size_t(pattern.rows) * result_.module.channels);
        for (int row = 0; row < pattern.rows; ++row)
            for (unsigned channel = 0; channel < channels; ++channel)
                out.cells[std::size_t(row) * result_.module.channels + channel] =
                    module_cell(pattern.cells[std::size_t(row) * channels + channel]);
        return out;
    }

    // Orders that name a pattern the image does not store all play one empty
    // pattern added after the stored ones.
    void map_orders()
    {
        const ImageSong& song = contents_.song;
        XmModule& module = result_.module;
        const auto unstored = static_cast<uint8_t>(song.patterns.size());
        std::vector<unsigned> positions;
        for (std::size_t position = 0; position < song.orders.size(); ++position) {
            const uint8_t number = song.orders[position];
            module.orders.push_back(number < song.patterns.size() ? number : unstored);
            if (number >= song.patterns.size())
                positions.push_back(unsigned(position));
        }
        if (positions.empty())
            return;
        XmPattern empty;
        empty.rows = unstored_pattern_rows;
        empty.cells.resize(std::size_t(empty.rows) * module.channels);
        module.patterns.push_back(std::move(empty));
        const bool one = positions.size() == 1;
        result_.notes.push_back(std::string(one ? "order position " : "order positions ") + numbers_text(positions) +
                                (one ? " names" : " name") +
                                " a pattern the image does not store: the player plays one row in which envelopes "
                                "and fade-outs stand still, the module one empty row");
    }

    // Cells name instruments 1 to 128 only; any beyond are never heard.
    void map_instruments()
    {
        const std::vector<ImageInstrument>& instruments = contents_.song.instruments;
        const std::size_t kept = std::min<std::size_t>(instruments.size(), image_layout::max_instrument_number);
        for (std::size_t i = 0; i < kept; ++i)
            result_.module.instruments.push_back(module_instrument(instruments[i], i));
        if (kept < instruments.size())
            result_.notes.push_back("instruments " + std::to_string(kept + 1) + " to " +
                                    std::to_string(instruments.size()) + " are left out: no cell can play them");
    }

    XmInstrument module_instrument(const ImageInstrument& instrument, std::size_t index)
    {
        XmInstrument out;
        const std::size_t sample_count = instrument.samples.size();
        // A key that plays silence names the first slot the instrument leaves
        // empty, which trackers and the converter alike play as silence.
        for (std::size_t key = 0; key < out.keymap.size(); ++key)
            out.keymap[key] = static_cast<uint8_t>(std::min<std::size_t>(instrument.keymap[key], sample_count));
        out.volume_envelope = instrument.volume_envelope;
        out.panning_envelope = mirrored_panning_envelope(instrument.panning_envelope);
        out.vibrato_type = instrument.vibrato_type;
        out.vibrato_sweep = instrument.vibrato_sweep;
        out.vibrato_depth = instrument.vibrato_depth;
        out.vibrato_rate = instrument.vibrato_rate;
        out.fadeout = instrument.fadeout;
        for (std::size_t j = 0; j < sample_count; ++j)
            out.samples.push_back(module_sample(instrument.samples[j], loaded_.sample(index, j), index, j));
        return out;
    }

    // Relative note and finetune stay as they are: the player works out a
    // note's pitch as FastTracker 2 does (C-4 of a sample with neither plays
    // at 8363 Hz), so the decoded data, 8000 Hz as the codecs say, plays at
    // the same pitch in both.
    XmSample module_sample(const ImageSample& sample, const Sample& decoded, std::size_t instrument,
                           std::size_t index)
    {
        XmSample out;
        out.volume = sample.volume;
        out.finetune = sample.finetune;
        out.panning = static_cast<uint8_t>(255 - sample.panning);
        out.relative_note = sample.relative_note;
        if (!decoded.data)
            return out;

        uint32_t played = decoded.length;
        const uint32_t loop_length = sample.loop_end - sample.loop_start;
        if ((sample.type & stored_loop_bits) && loop_length > 0) {
            out.loop_type = sample.type & stored_loop_forward ? stored_loop_forward : stored_loop_pingpong;
            out.loop_start = sample.loop_start;
            out.loop_length = loop_length;
            // Nothing after the loop end is played; the loader's guard sample
            // for the interpolation lies there.
            played = sample.loop_end;
        }
        out.data.assign(decoded.data, decoded.data + played);
        out.name = codec_name(sample.format_index);
        result_.samples.push_back({unsigned(instrument + 1), unsigned(index), sample.format_index, sample.gain,
                                   sample.crossfade_percent, played, decoded.length - played});
        return out;
    }

    const ImageContents contents_;
    const LoadedImage loaded_;
    ImageExport result_;
};

}  // namespace

bool ExportedSample::comes_back_exactly() const
{
    return codec == codec_alaw && gain == 0 && crossfade == 0 && left_out == 0;
}

ImageExport export_image(const uint8_t* image, const std::string& name)
{
    return Exporter(image).run(name);
}

/*
 * Converts a parsed XM module into a song image together with warnings, notes and one report per
 * sample. Converter::run first checks the --sample settings, then finds the played patterns, the
 * instruments those patterns name and the channel count; map_patterns and map_instruments read
 * these results, so they must come first. Patterns are mapped cell by cell through map_cell and
 * identical results share one image pattern; instruments keep their numbers, and each used sample
 * is cut at its loop end and encoded with the codec chosen for it. A refused setting leaves
 * convert_xm as std::invalid_argument.
 */
#include "tools/convert/xm_convert.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "song/image_layout.h"
#include "tools/convert/cell_mapping.h"
#include "tools/convert/envelope_limits.h"

namespace {

constexpr int missing_pattern_rows = 64;  // an order naming no stored pattern plays 64 empty rows
// A warning line names at most this many places and then counts the rest.
constexpr std::size_t max_listed_places = 6;
constexpr uint8_t silent_key = 16;  // a key map entry that selects the silent sample

[[noreturn]] void refuse(const std::string& why)
{
    throw std::invalid_argument(why);
}

bool empty_cell(const PatternCell& cell)
{
    // A cell is empty only when all five fields are zero.
    return !(cell.note || cell.instrument || cell.volume || cell.effect || cell.param);
}

bool same_pattern(const ImagePattern& a, const ImagePattern& b)
{
    // Compares the cells as raw bytes, after the row count and size are checked equal.
    return a.rows == b.rows && a.cells.size() == b.cells.size() &&
           std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(PatternCell)) == 0;
}

// Where each kind of unplayed command occurs, in the order first met.
class UnplayedCommands {
public:
    void add(const std::string& what, std::string place)
    {
        // A vector searched linearly keeps the kinds in the order first met, which the report
        // follows.
        auto found = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& k) { return k.what == what; });
        if (found == kinds_.end())
            found = kinds_.insert(kinds_.end(), Kind{what, {}});
        found->places.push_back(std::move(place));
    }

    void report(std::vector<std::string>& warnings) const
    {
        for (const Kind& kind : kinds_) {
            std::string line = kind.what + ": ";
            // With 8 places the line lists the first 6 and ends "and 2 more".
            for (std::size_t i = 0; i < kind.places.size() && i < max_listed_places; ++i)
                line += (i ? ", " : "") + kind.places[i];
            if (kind.places.size() > max_listed_places)
                line += " and " + std::to_string(kind.places.size() - max_listed_places) + " more";
            warnings.push_back(line);
        }
    }

private:
    struct Kind {
        std::string what;
        std::vector<std::string> places;
    };
    std::vector<Kind> kinds_;
};

class Converter {
public:
    // Holds references to the module and options, so both must outlive the Converter; run moves
    // result_ out and is meant to be called once.
    Converter(const XmModule& module, const ConvertOptions& options) : module_(module), options_(options) {}

    Conversion run()
    {
        // Settings are checked before anything is built, so a bad --sample refuses without partial
        // work.
        check_settings();
        result_.warnings = module_.warnings;
        if (!module_.linear_frequencies)
            result_.warnings.push_back("the module uses the Amiga frequency table; the player's pitch is linear, so "
                                       "pitch slides and portamentos will differ");
        find_played_patterns();
        find_used_instruments();
        find_channel_count();

        ImageSong& song = result_.song;
        song.restart_position = static_cast<uint8_t>(module_.restart_position);
        song.channel_count = static_cast<uint8_t>(channels_);
        song.initial_speed = static_cast<uint8_t>(module_.speed);
        song.initial_bpm = static_cast<uint8_t>(module_.bpm);
        song.compact_empty_instruments = true;
        map_patterns();
        map_instruments();
        return std::move(result_);
    }

private:
    void check_settings() const
    {
        for (const SampleSetting& setting : options_.samples) {
            const std::string which = std::to_string(setting.instrument) +
                                      (setting.sample ? "." + std::to_string(*setting.sample) : "");
            // parse_sample_setting keeps instrument at 1 or more, so after this check instrument -
            // 1 indexes the module's instruments.
            if (setting.instrument > module_.instruments.size())
                refuse("--sample " + which + ": the module has " + std::to_string(module_.instruments.size()) +
                       " instruments");
            const std::size_t samples = module_.instruments[setting.instrument - 1].samples.size();
            if (setting.sample && *setting.sample >= samples)
                refuse("--sample " + which + ": instrument " + std::to_string(setting.instrument) + " has " +
                       std::to_string(samples) + " samples");
        }
    }

    const XmPattern* stored_pattern(unsigned number) const
    {
        return number < module_.patterns.size() ? &module_.patterns[number] : nullptr;
    }

    void find_played_patterns()
    {
        // Each order's pattern number is listed once in first-play order, including numbers with
        // no stored pattern.
        for (uint8_t number : module_.orders)
            if (std::find(played_.begin(), played_.end(), number) == played_.end())
                played_.push_back(number);
        std::size_t unplayed = 0;
        for (unsigned number = 0; number < module_.patterns.size(); ++number)
            unplayed += std::find(played_.begin(), played_.end(), number) == played_.end();
        if (unplayed)
            result_.notes.push_back(std::to_string(unplayed) + " patterns that no order plays are left out");
    }

    void find_used_instruments()
    {
        used_instruments_.assign(module_.instruments.size(), false);
        // Only cells of played patterns mark instruments; instrument numbers outside 1..count are
        // ignored.
        for (unsigned number : played_)
            if (const XmPattern* pattern = stored_pattern(number))
                for (const PatternCell& cell : pattern->cells)
                    if (cell.instrument >= 1 && cell.instrument <= module_.instruments.size())
                        used_instruments_[cell.instrument - 1] = true;
    }

    // Channels after the last one that holds anything in a played pattern are
    // never heard and take a byte per row in every pattern.
    void find_channel_count()
    {
        // Starts at 1 so a song whose played patterns are all empty still has one channel.
        channels_ = 1;
        for (unsigned number : played_)
            if (const XmPattern* pattern = stored_pattern(number))
                for (std::size_t i = 0; i < pattern->cells.size(); ++i)
                    if (!empty_cell(pattern->cells[i]))
                        channels_ = std::max(channels_, unsigned(i % module_.channels) + 1);
        if (channels_ < module_.channels)
            result_.notes.push_back("channels " + std::to_string(channels_ + 1) + " to " +
                                    std::to_string(module_.channels) + " are empty and are left out");
    }

    ImagePattern map_pattern(unsigned number, UnplayedCommands& unplayed) const
    {
        ImagePattern image;
        const XmPattern* pattern = stored_pattern(number);
        // An order naming no stored pattern still plays 64 rows, so an empty pattern of that size
        // is made for it.
        image.rows = pattern ? pattern->rows : missing_pattern_rows;
        image.cells.resize(std::size_t(image.rows) * channels_);
        if (!pattern)
            return image;
        for (int row = 0; row < pattern->rows; ++row)
            for (unsigned channel = 0; channel < channels_; ++channel) {
                // The source row stride is the module's channel count, the image's is channels_;
                // channels beyond channels_ are dropped, being empty in every played pattern.
                const PatternCell& cell = pattern->cells[std::size_t(row) * module_.channels + channel];
                image.cells[std::size_t(row) * channels_ + channel] = map_cell(cell);
                // The unmapped module cell is tested, as unplayed_command expects; channels are
                // named from 1.
                if (const auto what = unplayed_command(cell))
                    unplayed.add(*what, "pattern " + std::to_string(number) + " row " + std::to_string(row) +
                                            " channel " + std::to_string(channel + 1));
            }
        return image;
    }

    // Every played pattern once; patterns with the same cells share one.
    void map_patterns()
    {
        UnplayedCommands unplayed;
        std::map<unsigned, uint8_t> index_of;
        std::vector<ImagePattern>& patterns = result_.song.patterns;
        for (unsigned number : played_) {
            ImagePattern image = map_pattern(number, unplayed);
            // Identical mapped patterns share one image pattern: orders 0, 1, 0 with patterns 0
            // and 1 mapping alike give image orders 0, 0, 0.
            auto same = std::find_if(patterns.begin(), patterns.end(),
                                     [&](const ImagePattern& p) { return same_pattern(p, image); });
            // At most 255 orders, so at most 255 patterns.
            if (same == patterns.end())
                same = patterns.insert(patterns.end(), std::move(image));
            index_of[number] = static_cast<uint8_t>(same - patterns.begin());
        }
        // Every order's number is in index_of, since played_ holds each number the orders use.
        for (uint8_t number : module_.orders)
            result_.song.orders.push_back(index_of[number]);
        unplayed.report(result_.warnings);
    }

    ImageEnvelope map_envelope(const XmEnvelope& envelope, unsigned instrument, bool panning)
    {
        const std::string name = "instrument " + std::to_string(instrument) + (panning ? " panning" : " volume") +
                                 " envelope";
        // Levels are limited before mirroring, so the mirror works on levels 0..64.
        const ImageEnvelope image = limited_envelope(envelope, name, {result_.warnings, result_.notes});
        return panning ? mirrored_panning_envelope(image) : image;
    }

    SampleSetting setting_for(unsigned instrument, unsigned sample) const
    {
        SampleSetting chosen;
        // The global codec is the default; matching settings apply in the order given, a later one
        // replacing an earlier field, and a whole-instrument setting matches every sample: "3=gsm"
        // then "3.1=ima" gives sample 1 ima and the others gsm.
        chosen.codec = options_.codec;
        for (const SampleSetting& setting : options_.samples) {
            if (setting.instrument != instrument || (setting.sample && *setting.sample != sample))
                continue;
            if (setting.codec)
                chosen.codec = setting.codec;
            if (setting.gain)
                chosen.gain = setting.gain;
            if (setting.crossfade)
                chosen.crossfade = setting.crossfade;
        }
        return chosen;
    }

    // Every instrument keeps its number; the trailing ones that play nothing
    // are left out.
    void map_instruments()
    {
        std::vector<ImageInstrument>& instruments = result_.song.instruments;
        // Mapped in order, so position i holds instrument i + 1.
        for (std::size_t i = 0; i < module_.instruments.size(); ++i)
            instruments.push_back(map_instrument(module_.instruments[i], unsigned(i + 1), used_instruments_[i]));
        std::size_t dropped = 0;
        // Only trailing instruments without samples are removed; an empty one in between stays, so
        // later instruments keep their numbers.
        while (!instruments.empty() && instruments.back().samples.empty()) {
            instruments.pop_back();
            ++dropped;
        }
        if (dropped)
            result_.notes.push_back(std::to_string(dropped) + " instruments at the end play nothing and are left out");
    }

    ImageInstrument map_instrument(const XmInstrument& instrument, unsigned number, bool used)
    {
        std::vector<bool> used_samples(instrument.samples.size(), false);
        // Samples are marked only for a used instrument, and key map entries at or beyond the
        // sample count mark nothing.
        for (uint8_t entry : instrument.keymap)
            if (used && entry < instrument.samples.size())
                used_samples[entry] = true;

        ImageInstrument image;
        for (std::size_t j = 0; j < instrument.samples.size(); ++j)
            image.samples.push_back(map_sample(instrument.samples[j], number, unsigned(j), used_samples[j]));
        // Trailing samples that no key plays are not stored; an instrument
        // that plays nothing keeps only its number.
        const auto last_used = std::find(used_samples.rbegin(), used_samples.rend(), true);
        // rend - last_used is the index of the last used sample plus one, or 0 when none is used:
        // used flags true, false, true, false keep 3 samples.
        image.samples.resize(std::size_t(used_samples.rend() - last_used));
        // An instrument that plays nothing becomes an empty ImageInstrument, which map_instruments
        // drops if it is at the end.
        if (image.samples.empty())
            return ImageInstrument{};
        for (std::size_t key = 0; key < image.keymap.size(); ++key)
            image.keymap[key] = instrument.keymap[key] < image.samples.size() ? instrument.keymap[key] : silent_key;
        image.volume_envelope = map_envelope(instrument.volume_envelope, number, false);
        image.panning_envelope = map_envelope(instrument.panning_envelope, number, true);
        image.vibrato_type = instrument.vibrato_type;
        image.vibrato_sweep = instrument.vibrato_sweep;
        image.vibrato_depth = instrument.vibrato_depth;
        image.vibrato_rate = instrument.vibrato_rate;
        image.fadeout = std::min<uint16_t>(instrument.fadeout, image_layout::instrument_header::max_fadeout);
        return image;
    }

    ImageSample map_sample(const XmSample& sample, unsigned instrument, unsigned index, bool used)
    {
        const SampleSetting setting = setting_for(instrument, index);
        SampleReport report;
        report.instrument = instrument;
        report.sample = index;
        report.name = sample.name;
        report.module_bytes = sample.stored_bytes;
        report.codec = *setting.codec;
        report.gain = setting.gain.value_or(0);
        report.crossfade = setting.crossfade.value_or(0);

        ImageSample image;
        image.volume = sample.volume;
        image.finetune = sample.finetune;
        // Sample panning is mirrored like cell panning: 0 becomes 255.
        image.panning = static_cast<uint8_t>(255 - sample.panning);
        image.relative_note = sample.relative_note;
        // An empty or unused sample keeps its settings and gets a report naming why, but no data
        // is encoded for it.
        if (sample.data.empty() || !used) {
            report.left_out = sample.data.empty() ? "empty" : "unused";
            result_.samples.push_back(report);
            return image;
        }

        // Nothing after the loop end is ever played.
        std::vector<int16_t> data = sample.data;
        if (sample.loop_type != 0) {
            // Keeps the samples up to the loop end, which is also where the image loop ends.
            data.resize(sample.loop_start + sample.loop_length);
            image.type = sample.loop_type;
            image.loop_start = sample.loop_start;
            image.loop_end = sample.loop_start + sample.loop_length;
        } else if (report.crossfade) {
            result_.notes.push_back("instrument " + std::to_string(instrument) + " sample " + std::to_string(index) +
                                    " does not loop; its crossfade does nothing");
        }
        image.format_index = report.codec;
        image.gain = report.gain;
        image.crossfade_percent = report.crossfade;
        // Two bytes per 16-bit sample before encoding.
        image.decoded_bytes = static_cast<uint32_t>(data.size() * 2);
        image.codec_bytes = encode_with_codec(report.codec, data);

        report.sample_count = static_cast<uint32_t>(data.size());
        // The image size counts a block header along with the encoded bytes.
        report.image_bytes = static_cast<uint32_t>(image_layout::block_header::bytes + image.codec_bytes.size());
        // Decodes the just-encoded bytes back and compares them with the samples kept to measure
        // the codec's loss.
        report.snr = signal_to_noise(data, decode_with_codec(report.codec, image.codec_bytes, data.size()));
        result_.samples.push_back(report);
        return image;
    }

    const XmModule& module_;
    const ConvertOptions& options_;
    Conversion result_;
    std::vector<unsigned> played_;  // module pattern numbers in the order first played
    std::vector<bool> used_instruments_;
    unsigned channels_ = 1;
};

}  // namespace

Conversion convert_xm(const XmModule& module, const ConvertOptions& options)
{
    // A fresh Converter per call, since run moves its result out.
    return Converter(module, options).run();
}

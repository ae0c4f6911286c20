#include "tools/xm/xm_reader.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "song/byte_reader.h"
#include "song/image_layout.h"
#include "song/packed_cell.h"
#include "tools/xm/xm_layout.h"

namespace {

using namespace xm_layout;

// The signature is compared up to its colon.
constexpr std::size_t signature_checked = module_header::signature_bytes - 1;
constexpr std::size_t fixed_header_bytes = module_header::size_at;  // up to the header size field
constexpr std::size_t song_fields_bytes = module_header::fields_bytes;
constexpr unsigned max_patterns = 256;
constexpr unsigned max_rows = 256;
constexpr unsigned max_song_length = module_header::order_table_bytes;
// The most silence a sample cut short is given to finish its loop.
constexpr std::size_t max_silent_frames = std::size_t{1} << 20;

std::string text_field(const uint8_t* p, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length && p[i]; ++i)
        text += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string numbered(const char* one, const char* many, unsigned first, unsigned last)
{
    return first == last ? std::string(one) + " " + std::to_string(first)
                         : std::string(many) + " " + std::to_string(first) + " to " + std::to_string(last);
}

// A key map entry's note as trackers write it: entry 0 is C-0.
std::string note_name(unsigned key)
{
    static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    return names[key % 12] + std::to_string(key / 12);
}

// Walks the file section by section; every fault throws, caught once at the top.
class XmReader {
public:
    XmReader(const uint8_t* data, std::size_t size, XmModule& module) : in_(data, size, "file"), module_(module) {}

    void read()
    {
        read_header();
        if (current_layout()) {
            read_patterns();
            read_instruments();
        } else {
            warn("XM version " + hex(version_) +
                 " is read in its own layout: the instruments before the patterns, the sample data after them");
            read_instruments();
            read_patterns();
            for (std::size_t i = 0; i < module_.instruments.size(); ++i)
                read_instrument_data(module_.instruments[i], unsigned(i + 1));
        }
        if (cut_) {
            note_silent_samples();
            warn("the file ends inside " + cut_->where + "; left empty: " + join(cut_->missing));
        }
        for (std::size_t i = 0; i < module_.instruments.size(); ++i)
            keep_most_played_samples(module_.instruments[i], unsigned(i + 1));
    }

private:
    [[noreturn]] static void fail(std::size_t offset, std::string message)
    {
        ByteReader::fail(offset, std::move(message));
    }

    void warn(std::string message) { module_.warnings.push_back(std::move(message)); }

    static std::string join(const std::vector<std::string>& items)
    {
        std::string text;
        for (const std::string& item : items)
            text += (text.empty() ? "" : ", ") + item;
        return text;
    }

    // True when the section lies whole in the file. A file cut short is read
    // as far as it goes, as players read it: the first section it ends in is
    // noted, and what is missing stays empty.
    bool whole(std::size_t at, std::size_t bytes, std::string_view what, std::string_view of)
    {
        if (at <= in_.size() && bytes <= in_.size() - at)
            return true;
        if (!cut_) {
            const std::size_t left = at > in_.size() ? 0 : in_.size() - at;
            cut_ = Cut{std::string(what) + std::string(of) + " at offset " + std::to_string(at) + " (" +
                           std::to_string(bytes) + " bytes needed, " + std::to_string(left) + " left)",
                       {}};
        }
        return false;
    }

    void missing(std::string what)
    {
        note_silent_samples();
        cut_->missing.push_back(std::move(what));
    }

    void note_silent_samples()
    {
        if (silent_samples_)
            cut_->missing.push_back("the data of " + std::to_string(silent_samples_) +
                                    (silent_samples_ == 1 ? " sample" : " samples"));
        silent_samples_ = 0;
    }

    // Moves on by a section's size, no further than the file's end.
    void skip(std::size_t bytes) { pos_ = bytes > in_.size() - pos_ ? in_.size() : pos_ + bytes; }

    void read_header()
    {
        if (!looks_like_xm(in_.at(0, in_.size()), in_.size()))
            fail(0, "not an XM module (it does not start with \"Extended Module:\")");
        in_.need(0, fixed_header_bytes + song_fields_bytes, "the module header");
        version_ = in_.u16(module_header::version_at);
        if (version_ < oldest_version)
            fail(module_header::version_at,
                 "XM version " + hex(version_) + " is not supported (only 0x0102 and later)");
        // No tracker writes a layout after 0x0104's; the peers read later
        // numbers in it.
        if (version_ > version)
            warn("XM version " + hex(version_) + " is newer than 0x0104 and read in 0x0104's layout");
        module_.name = text_field(in_.at(module_header::name_at, module_header::name_bytes), module_header::name_bytes);
        module_.tracker =
            text_field(in_.at(module_header::tracker_at, module_header::tracker_bytes), module_header::tracker_bytes);

        const uint32_t header_size = in_.u32(module_header::size_at);
        if (header_size < song_fields_bytes)
            fail(module_header::size_at, "header size " + std::to_string(header_size) + " is below 20");
        in_.need(fixed_header_bytes, header_size, "the module header");
        const std::size_t stored_orders = std::min<std::size_t>(header_size - song_fields_bytes, max_song_length);

        const unsigned song_length = in_.u16(module_header::song_length_at);
        const unsigned restart = in_.u16(module_header::restart_at);
        module_.channels = in_.u16(module_header::channel_count_at);
        pattern_count_ = in_.u16(module_header::pattern_count_at);
        instrument_count_ = in_.u16(module_header::instrument_count_at);
        module_.linear_frequencies = in_.u16(module_header::flags_at) & module_header::linear_frequencies;
        const unsigned speed = in_.u16(module_header::speed_at);
        const unsigned bpm = in_.u16(module_header::bpm_at);

        if (song_length > max_song_length)
            fail(module_header::song_length_at, "song length " + std::to_string(song_length) + " is above 256");
        if (module_.channels == 0 || module_.channels > image_layout::max_channel_count)
            fail(module_header::channel_count_at,
                 std::to_string(module_.channels) + " channels; 1 to 32 can be played");
        if (pattern_count_ > max_patterns)
            fail(module_header::pattern_count_at,
                 std::to_string(pattern_count_) + " patterns; an XM holds at most 256");
        if (instrument_count_ > image_layout::max_instrument_number)
            fail(module_header::instrument_count_at,
                 std::to_string(instrument_count_) + " instruments; at most 128 can be converted");

        // Order entries the header has no room for play pattern 0, as in players.
        const std::size_t read_orders = std::min<std::size_t>(song_length, stored_orders);
        const uint8_t* order_list = in_.at(module_header::order_table_at, read_orders);
        std::vector<uint8_t> orders(order_list, order_list + read_orders);
        if (song_length > stored_orders) {
            orders.resize(song_length, 0);
            warn("song length " + std::to_string(song_length) + " is longer than the " +
                 std::to_string(stored_orders) + " order entries the header holds; the other " +
                 std::to_string(song_length - stored_orders) + " play pattern 0");
        }
        // Some writers pad the order list with 0xFF; those entries are not played.
        while (!orders.empty() && orders.back() == 0xFF)
            orders.pop_back();
        if (orders.empty())
            orders.push_back(0);
        if (orders.size() > 255) {
            orders.resize(255);
            warn("the order list has 256 entries; the last one is left out (at most 255 are played)");
        }
        module_.orders = std::move(orders);
        module_.restart_position = restart < module_.orders.size() ? restart : 0;
        if (restart >= module_.orders.size())
            warn("restart position " + std::to_string(restart) + " lies beyond the order list; the song restarts at 0");
        module_.speed = std::clamp(speed, 1u, 255u);
        if (module_.speed != speed)
            warn("initial speed " + std::to_string(speed) + " is taken as " + std::to_string(module_.speed));
        module_.bpm = std::clamp(bpm, 1u, 255u);
        if (module_.bpm != bpm)
            warn("initial tempo " + std::to_string(bpm) + " BPM is taken as " + std::to_string(module_.bpm));
        pos_ = fixed_header_bytes + header_size;
    }

    static std::string hex(unsigned value)
    {
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", value);
        return text;
    }

    // Patterns the file ends before are empty ones of 64 rows.
    void read_patterns()
    {
        for (unsigned p = 0; p < pattern_count_; ++p)
            if (!read_pattern(p)) {
                missing(numbered("pattern", "patterns", p, pattern_count_ - 1));
                module_.patterns.resize(pattern_count_, empty_pattern());
                return;
            }
    }

    XmPattern empty_pattern() const
    {
        XmPattern pattern;
        pattern.cells.resize(std::size_t(pattern.rows) * module_.channels);
        return pattern;
    }

    // False when the file ends before the pattern's cells.
    bool read_pattern(unsigned index)
    {
        const bool one_byte_rows = version_ == one_byte_rows_version;
        const std::size_t fixed_bytes = one_byte_rows ? pattern_header_0102::bytes : pattern_header::bytes;
        const std::string name = "pattern " + std::to_string(index);
        const std::size_t start = pos_;
        if (!whole(start, fixed_bytes, "the header of ", name))
            return false;
        // A header that states fewer bytes than its fields still has them;
        // its cells start where it says, as the peers read them.
        const std::size_t header_length = in_.u32(start + pattern_header::length_at);
        if (header_length < fixed_bytes)
            warn(name + "'s header states " + std::to_string(header_length) + " bytes, fewer than its " +
                 std::to_string(fixed_bytes) + "; its cells are read from there, as the peers read them");
        const unsigned rows = one_byte_rows ? in_.u8(start + pattern_header_0102::rows_less_one_at) + 1u
                                            : in_.u16(start + pattern_header::rows_at);
        const std::size_t packed_size =
            in_.u16(start + (one_byte_rows ? pattern_header_0102::packed_size_at : pattern_header::packed_size_at));
        if (rows > max_rows)
            fail(start + pattern_header::rows_at,
                 name + " has " + std::to_string(rows) + " rows; at most 256 can be played");
        if (!whole(start, std::max(header_length, fixed_bytes), "the header of ", name))
            return false;
        const std::size_t cells_at = start + header_length;
        pos_ = cells_at;
        const bool cells_whole = whole(cells_at, packed_size, "the cells of ", name);
        skip(packed_size);

        XmPattern pattern;
        // A pattern without rows is the tracker's empty 64-row pattern.
        pattern.rows = rows == 0 ? 64 : static_cast<int>(rows);
        pattern.cells.resize(std::size_t(pattern.rows) * module_.channels);
        if (rows != 0)
            unpack_cells(pattern, cells_at, packed_size, name);
        if (!cells_whole)
            missing("the rest of " + name);
        module_.patterns.push_back(std::move(pattern));
        return true;
    }

    // Cells run out where the packed bytes do: the cells after are empty, as
    // in the tracker. A cell cut in the middle is an error, unless the file
    // ends there.
    void unpack_cells(XmPattern& pattern, std::size_t at, std::size_t packed_size, const std::string& name)
    {
        const std::size_t end = at + packed_size;
        const std::size_t stored_end = std::min(end, in_.size());
        for (PatternCell& cell : pattern.cells) {
            if (at == stored_end)
                return;
            const std::size_t bytes = packed_cell_size(in_.u8(at));
            if (bytes > end - at)
                fail(at, name + ": a cell runs past its packed size of " + std::to_string(packed_size) + " bytes");
            if (bytes > stored_end - at)
                return;
            // Unlike the player, the tracker keeps every instrument number as it stands.
            cell = read_packed_cell(in_.at(at, bytes));
            at += bytes;
        }
    }

    // Instruments the file ends before are empty. In version 0x0104 their
    // sample data follows each, in older ones it comes after the patterns.
    void read_instruments()
    {
        for (unsigned i = 1; i <= instrument_count_; ++i) {
            // Some converters declare more instruments than they write; a
            // file that ends where an instrument would start ends the list.
            if (current_layout() && pos_ == in_.size() && !cut_) {
                warn("the file holds " + std::to_string(i - 1) + " of its " + std::to_string(instrument_count_) +
                     " instruments; the others are empty");
                return;
            }
            if (!read_instrument(i)) {
                missing(numbered("instrument", "instruments", i, instrument_count_));
                return;
            }
            if (current_layout())
                read_instrument_data(module_.instruments.back(), i);
        }
    }

    // False when the file ends before the instrument's header or sample headers.
    bool read_instrument(unsigned number)
    {
        const std::string name = "instrument " + std::to_string(number);
        const std::size_t start = pos_;
        if (!whole(start, 4, "the header of ", name))
            return false;
        const uint32_t size_field = in_.u32(start + instrument_header::size_at);
        // The tracker reads a size of 0 as the full header.
        const std::size_t header_size = size_field == 0 ? instrument_header::bytes : size_field;
        if (header_size < 4)
            fail(start + instrument_header::size_at,
                 name + ": header size " + std::to_string(size_field) + " is below 4");
        if (!whole(start, header_size, "the header of ", name))
            return false;
        // Fields the header does not reach read as 0.
        uint8_t header[instrument_header::bytes] = {};
        const std::size_t copied = std::min(header_size, instrument_header::bytes);
        std::memcpy(header, in_.at(start, copied), copied);
        pos_ = start + header_size;

        XmInstrument instrument;
        instrument.name = text_field(header + instrument_header::name_at, instrument_header::name_bytes);
        const unsigned sample_count = read_u16(header + instrument_header::sample_count_at);
        if (sample_count > instrument_header::max_samples)
            fail(start + instrument_header::sample_count_at,
                 name + " has " + std::to_string(sample_count) + " samples; an XM instrument holds at most 32");
        std::vector<SampleLayout> layouts;
        if (sample_count > 0) {
            if (!whole(pos_, sample_count * sample_header::bytes, "the sample headers of ", name))
                return false;
            read_instrument_fields(header, instrument_header::image_fields_shift, instrument);
            for (XmEnvelope* envelope : {&instrument.volume_envelope, &instrument.panning_envelope}) {
                envelope->count = std::min<uint8_t>(envelope->count, max_envelope_points);
                envelope->type &= envelope_on | envelope_sustain | envelope_loop;
            }
            layouts = read_sample_headers(instrument, sample_count);
        }
        module_.instruments.push_back(std::move(instrument));
        layouts_.push_back(std::move(layouts));
        return true;
    }

    struct SampleLayout {
        std::size_t header_at;
        uint32_t length;  // bytes as stored, before any compression
        uint8_t type;
        bool adpcm;
    };

    std::vector<SampleLayout> read_sample_headers(XmInstrument& instrument, unsigned count)
    {
        std::vector<SampleLayout> layouts;
        for (unsigned j = 0; j < count; ++j) {
            const std::size_t header_at = pos_ + j * sample_header::bytes;
            const uint8_t* h = in_.at(header_at, sample_header::bytes);
            XmSample sample;
            sample.name = text_field(h + sample_header::name_at, sample_header::name_bytes);
            sample.volume = std::min<uint8_t>(h[sample_header::volume_at], 64);
            sample.finetune = static_cast<int8_t>(h[sample_header::finetune_at]);
            sample.panning = h[sample_header::panning_at];
            sample.relative_note = static_cast<int8_t>(h[sample_header::relative_note_at]);
            const uint8_t type = h[sample_header::type_at];
            const bool adpcm = h[sample_header::compression_at] == sample_header::modplug_adpcm &&
                               !(type & (sample_header::sixteen_bit | sample_header::stereo));
            layouts.push_back({header_at, read_u32(h + sample_header::length_at), type, adpcm});
            instrument.samples.push_back(std::move(sample));
        }
        pos_ += count * sample_header::bytes;
        return layouts;
    }

    void read_instrument_data(XmInstrument& instrument, unsigned number)
    {
        const std::vector<SampleLayout>& layouts = layouts_[number - 1];
        for (std::size_t j = 0; j < layouts.size(); ++j)
            read_sample_data(instrument.samples[j], layouts[j],
                             "instrument " + std::to_string(number) + " sample " + std::to_string(j));
    }

    void read_sample_data(XmSample& sample, const SampleLayout& layout, const std::string& name)
    {
        const bool wide = layout.type & sample_header::sixteen_bit;
        const bool stereo = layout.type & sample_header::stereo;
        const std::size_t bytes = layout.adpcm ? 16 + (std::size_t{layout.length} + 1) / 2 : layout.length;
        const std::size_t at = pos_;
        const bool stored_whole = whole(at, bytes, "the sample data of ", name);
        skip(bytes);
        // A cut sample keeps what the file holds and is silent after it.
        const std::size_t stored = pos_ - at;
        if (!stored_whole) {
            if (stored == 0) {
                ++silent_samples_;
                return;
            }
            missing("the rest of " + name + " (silence)");
        }
        const uint8_t* data = in_.at(at, stored);
        sample.stored_bytes = static_cast<uint32_t>(stored);
        if (stored >= 8 && std::memcmp(data + 4, "OggS", 4) == 0)
            fail(at, name + ": Ogg-compressed sample data is not supported");

        const std::size_t width = wide ? 2 : 1;
        const std::size_t unit = width * (stereo ? 2 : 1);
        const std::size_t frames = layout.length / unit;
        const std::size_t stored_frames =
            layout.adpcm ? std::min(frames, stored > 16 ? (stored - 16) * 2 : 0) : std::min(frames, stored / width);
        std::vector<int16_t> left =
            layout.adpcm ? modplug_adpcm_samples(data, stored_frames) : delta_samples(data, stored_frames, wide);
        if (stereo) {
            const std::size_t right_at = frames * width;
            const std::size_t right_frames = stored > right_at ? (stored - right_at) / width : 0;
            const std::vector<int16_t> right = delta_samples(data + std::min(right_at, stored), right_frames, wide);
            for (std::size_t i = 0; i < left.size(); ++i)
                left[i] = static_cast<int16_t>((left[i] + (i < right.size() ? right[i] : 0)) >> 1);
            warn(name + ": stereo sample mixed down to mono");
        }
        sample.data = std::move(left);

        // The tracker stores its loop bits as song images do.
        const uint8_t header_loop = layout.type & stored_loop_bits;
        const uint8_t* h = in_.at(layout.header_at, sample_header::bytes);
        const uint32_t loop_start = static_cast<uint32_t>(read_u32(h + sample_header::loop_start_at) / unit);
        uint32_t loop_length = static_cast<uint32_t>(read_u32(h + sample_header::loop_length_at) / unit);
        const uint32_t length = static_cast<uint32_t>(frames);
        // Both loop bits play as ping-pong in the tracker. A loop that starts
        // past the end or has no length does not loop; one that runs past the
        // end is cut at the end.
        if (header_loop == 0)
            return;
        if (loop_start >= length || loop_length == 0) {
            warn(name + ": its loop " + (loop_length == 0 ? "has no length" : "starts past the sample's end") +
                 "; the sample plays once, as in the tracker");
            return;
        }
        if (loop_length > length - loop_start) {
            loop_length = length - loop_start;
            warn(name + ": its loop runs past the sample's end and ends with it, as in the tracker");
        }
        // A loop that starts in what the file holds and runs on into what it
        // lacks plays silence for the rest, within reason: the size comes
        // from a header that may be damaged too.
        if (loop_start >= sample.data.size())
            return;
        const std::size_t loop_end = std::min<std::size_t>(std::size_t{loop_start} + loop_length,
                                                           sample.data.size() + max_silent_frames);
        if (loop_end > sample.data.size())
            sample.data.resize(loop_end, 0);
        sample.loop_type = header_loop == stored_loop_forward ? stored_loop_forward : stored_loop_pingpong;
        sample.loop_start = loop_start;
        sample.loop_length = static_cast<uint32_t>(loop_end - loop_start);
    }

    // An instrument plays at most 16 samples: of more, the 16 that most keys
    // play are kept (of two alike, the first), in their order; the keys of
    // the others fall silent.
    void keep_most_played_samples(XmInstrument& instrument, unsigned number)
    {
        const std::size_t count = instrument.samples.size();
        if (count <= max_samples_per_instrument)
            return;
        std::vector<unsigned> keys(count, 0);
        for (uint8_t entry : instrument.keymap)
            if (entry < count)
                ++keys[entry];
        std::vector<std::size_t> order(count);
        for (std::size_t j = 0; j < count; ++j)
            order[j] = j;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
        std::vector<bool> kept(count, false);
        for (std::size_t k = 0; k < max_samples_per_instrument; ++k)
            kept[order[k]] = true;

        std::vector<uint8_t> new_index(count, max_samples_per_instrument);  // past the kept ones: no sample
        std::vector<XmSample> samples;
        for (std::size_t j = 0; j < count; ++j)
            if (kept[j]) {
                new_index[j] = static_cast<uint8_t>(samples.size());
                samples.push_back(std::move(instrument.samples[j]));
            }
        instrument.samples = std::move(samples);
        std::vector<bool> silent_keys(instrument.keymap.size(), false);
        for (std::size_t key = 0; key < instrument.keymap.size(); ++key) {
            const uint8_t entry = instrument.keymap[key];
            if (entry >= count)
                continue;
            silent_keys[key] = !kept[entry];
            instrument.keymap[key] = new_index[entry];
        }
        // Neighbouring notes are named as a range.
        std::vector<std::string> silent;
        for (std::size_t key = 0; key < silent_keys.size(); ++key) {
            if (!silent_keys[key])
                continue;
            std::size_t last = key;
            while (last + 1 < silent_keys.size() && silent_keys[last + 1])
                ++last;
            silent.push_back(note_name(unsigned(key)) + (last > key ? " to " + note_name(unsigned(last)) : ""));
            key = last;
        }
        warn("instrument " + std::to_string(number) + " has " + std::to_string(count) +
             " samples; the 16 that most keys play are kept, " +
             (silent.empty() ? "and no note falls silent" : "and these notes fall silent: " + join(silent)));
    }

    std::vector<int16_t> delta_samples(const uint8_t* p, std::size_t count, bool wide) const
    {
        std::vector<int16_t> out(count);
        if (wide) {
            uint16_t value = 0;
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<int16_t>(value = static_cast<uint16_t>(value + read_u16(p + 2 * i)));
        } else {
            uint8_t value = 0;
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<int16_t>(static_cast<int8_t>(value = static_cast<uint8_t>(value + p[i])) * 256);
        }
        return out;
    }

    // ModPlug's 4-bit ADPCM for 8-bit samples: a table of 16 deltas, then one
    // nibble per sample, low nibble first, indexing it.
    std::vector<int16_t> modplug_adpcm_samples(const uint8_t* p, std::size_t count) const
    {
        std::vector<int16_t> out(count);
        uint8_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t byte = p[16 + i / 2];
            value = static_cast<uint8_t>(value + p[i % 2 ? byte >> 4 : byte & 0x0F]);
            out[i] = static_cast<int16_t>(static_cast<int8_t>(value) * 256);
        }
        return out;
    }

    struct Cut {
        std::string where;                 // the section the file ends in, and its offset
        std::vector<std::string> missing;  // what that leaves empty
    };

    ByteReader in_;
    XmModule& module_;
    std::size_t pos_ = 0;
    uint16_t version_ = version;
    // 0x0104's layout: each instrument's sample data after it, the patterns first.
    bool current_layout() const { return version_ >= version; }
    unsigned pattern_count_ = 0;
    unsigned instrument_count_ = 0;
    std::vector<std::vector<SampleLayout>> layouts_;  // each read instrument's samples, as stored
    std::optional<Cut> cut_;
    unsigned silent_samples_ = 0;  // samples since the last noted, with no data in the file
};

}  // namespace

bool looks_like_xm(const uint8_t* data, std::size_t size)
{
    return size >= signature_checked &&
           strncasecmp(reinterpret_cast<const char*>(data), signature, signature_checked) == 0;
}

std::optional<InputFault> read_xm(const uint8_t* data, std::size_t size, XmModule& module)
{
    module = XmModule{};
    return first_fault([&] { XmReader(data, size, module).read(); });
}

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

std::string text_field(const uint8_t* p, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length && p[i]; ++i)
        text += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Walks the file section by section; every fault throws, caught once at the top.
class XmReader {
public:
    XmReader(const uint8_t* data, std::size_t size, XmModule& module) : in_(data, size, "file"), module_(module) {}

    void read()
    {
        read_header();
        for (unsigned p = 0; p < pattern_count_; ++p)
            read_pattern(p);
        for (unsigned i = 1; i <= instrument_count_; ++i) {
            // Some converters declare more instruments than they write; a
            // file that ends where an instrument would start ends the list.
            if (pos_ == in_.size()) {
                warn("the file holds " + std::to_string(i - 1) + " of its " + std::to_string(instrument_count_) +
                     " instruments; the others are empty");
                break;
            }
            read_instrument(i);
        }
    }

private:
    [[noreturn]] static void fail(std::size_t offset, std::string message)
    {
        ByteReader::fail(offset, std::move(message));
    }

    void warn(std::string message) { module_.warnings.push_back(std::move(message)); }

    void read_header()
    {
        if (!looks_like_xm(in_.at(0, in_.size()), in_.size()))
            fail(0, "not an XM module (it does not start with \"Extended Module:\")");
        in_.need(0, fixed_header_bytes + song_fields_bytes, "the module header");
        const uint16_t found_version = in_.u16(module_header::version_at);
        if (found_version != version)
            fail(module_header::version_at, "XM version " + hex(found_version) + " is not supported (only 0x0104)");
        module_.name = text_field(in_.at(module_header::name_at, module_header::name_bytes), module_header::name_bytes);
        module_.tracker =
            text_field(in_.at(module_header::tracker_at, module_header::tracker_bytes), module_header::tracker_bytes);

        const uint32_t header_size = in_.u32(module_header::size_at);
        if (header_size < song_fields_bytes)
            fail(module_header::size_at, "header size " + std::to_string(header_size) + " is below 20");
        in_.need(fixed_header_bytes, header_size, "the module header");
        const std::size_t stored_orders = std::min<std::size_t>(header_size - song_fields_bytes, max_song_length);

        unsigned song_length = in_.u16(module_header::song_length_at);
        const unsigned restart = in_.u16(module_header::restart_at);
        module_.channels = in_.u16(module_header::channel_count_at);
        pattern_count_ = in_.u16(module_header::pattern_count_at);
        instrument_count_ = in_.u16(module_header::instrument_count_at);
        module_.linear_frequencies = in_.u16(module_header::flags_at) & module_header::linear_frequencies;
        const unsigned speed = in_.u16(module_header::speed_at);
        const unsigned bpm = in_.u16(module_header::bpm_at);

        if (song_length > max_song_length)
            fail(module_header::song_length_at, "song length " + std::to_string(song_length) + " is above 256");
        if (song_length > stored_orders)
            fail(module_header::song_length_at, "song length " + std::to_string(song_length) + " is longer than the " +
                         std::to_string(stored_orders) + " order entries the header holds");
        if (module_.channels == 0 || module_.channels > image_layout::max_channel_count)
            fail(module_header::channel_count_at,
                 std::to_string(module_.channels) + " channels; 1 to 32 can be played");
        if (pattern_count_ > max_patterns)
            fail(module_header::pattern_count_at,
                 std::to_string(pattern_count_) + " patterns; an XM holds at most 256");
        if (instrument_count_ > image_layout::max_instrument_number)
            fail(module_header::instrument_count_at,
                 std::to_string(instrument_count_) + " instruments; at most 128 can be converted");

        // Some writers pad the order list with 0xFF; those entries are not played.
        const uint8_t* order_list = in_.at(module_header::order_table_at, song_length);
        std::vector<uint8_t> orders(order_list, order_list + song_length);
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

    void read_pattern(unsigned index)
    {
        const std::string name = "pattern " + std::to_string(index);
        const std::size_t start = pos_;
        in_.need(start, pattern_header::bytes, "the header of ", name);
        const std::size_t header_length =
            std::max<std::size_t>(in_.u32(start + pattern_header::length_at), pattern_header::bytes);
        const unsigned rows = in_.u16(start + pattern_header::rows_at);
        const std::size_t packed_size = in_.u16(start + pattern_header::packed_size_at);
        if (rows > max_rows)
            fail(start + pattern_header::rows_at,
                 name + " has " + std::to_string(rows) + " rows; at most 256 can be played");
        in_.need(start, header_length, "the header of ", name);
        const std::size_t cells_at = start + header_length;
        in_.need(cells_at, packed_size, "the cells of ", name);
        pos_ = cells_at + packed_size;

        XmPattern pattern;
        // A pattern without rows is the tracker's empty 64-row pattern.
        pattern.rows = rows == 0 ? 64 : static_cast<int>(rows);
        pattern.cells.resize(std::size_t(pattern.rows) * module_.channels);
        if (rows != 0)
            unpack_cells(pattern, cells_at, packed_size, name);
        module_.patterns.push_back(std::move(pattern));
    }

    // Cells run out where the packed bytes do: the cells after are empty, as
    // in the tracker. A cell cut in the middle is an error.
    void unpack_cells(XmPattern& pattern, std::size_t at, std::size_t packed_size, const std::string& name)
    {
        const std::size_t end = at + packed_size;
        for (PatternCell& cell : pattern.cells) {
            if (at == end)
                return;
            const std::size_t bytes = packed_cell_size(in_.u8(at));
            if (bytes > end - at)
                fail(at, name + ": a cell runs past its packed size of " + std::to_string(packed_size) + " bytes");
            // Unlike the player, the tracker keeps every instrument number as it stands.
            cell = read_packed_cell(in_.at(at, bytes));
            at += bytes;
        }
    }

    void read_instrument(unsigned number)
    {
        const std::string name = "instrument " + std::to_string(number);
        const std::size_t start = pos_;
        in_.need(start, 4, "the header of ", name);
        const uint32_t size_field = in_.u32(start + instrument_header::size_at);
        // The tracker reads a size of 0 as the full header.
        const std::size_t header_size = size_field == 0 ? instrument_header::bytes : size_field;
        if (header_size < 4)
            fail(start + instrument_header::size_at,
                 name + ": header size " + std::to_string(size_field) + " is below 4");
        in_.need(start, header_size, "the header of ", name);
        // Fields the header does not reach read as 0.
        uint8_t header[instrument_header::bytes] = {};
        const std::size_t copied = std::min(header_size, instrument_header::bytes);
        std::memcpy(header, in_.at(start, copied), copied);
        pos_ = start + header_size;

        XmInstrument instrument;
        instrument.name = text_field(header + instrument_header::name_at, instrument_header::name_bytes);
        const unsigned sample_count = read_u16(header + instrument_header::sample_count_at);
        if (sample_count > max_samples_per_instrument)
            fail(start + instrument_header::sample_count_at,
                 name + " has " + std::to_string(sample_count) + " samples; at most 16 can be converted");
        if (sample_count > 0) {
            read_instrument_fields(header, instrument_header::image_fields_shift, instrument);
            for (XmEnvelope* envelope : {&instrument.volume_envelope, &instrument.panning_envelope}) {
                envelope->count = std::min<uint8_t>(envelope->count, max_envelope_points);
                envelope->type &= envelope_on | envelope_sustain | envelope_loop;
            }
            read_samples(instrument, sample_count, name);
        }
        module_.instruments.push_back(std::move(instrument));
    }

    struct SampleLayout {
        std::size_t header_at;
        uint32_t length;  // bytes as stored, before any compression
        uint8_t type;
        bool adpcm;
    };

    void read_samples(XmInstrument& instrument, unsigned count, const std::string& name)
    {
        in_.need(pos_, count * sample_header::bytes, "the sample headers of ", name);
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
        for (unsigned j = 0; j < count; ++j)
            read_sample_data(instrument.samples[j], layouts[j], name + " sample " + std::to_string(j));
    }

    void read_sample_data(XmSample& sample, const SampleLayout& layout, const std::string& name)
    {
        const bool wide = layout.type & sample_header::sixteen_bit;
        const bool stereo = layout.type & sample_header::stereo;
        const std::size_t bytes = layout.adpcm ? 16 + (std::size_t{layout.length} + 1) / 2 : layout.length;
        const std::size_t at = pos_;
        in_.need(at, bytes, "the sample data of ", name);
        const uint8_t* data = in_.at(at, bytes);
        pos_ += bytes;
        sample.stored_bytes = static_cast<uint32_t>(bytes);
        if (bytes >= 8 && std::memcmp(data + 4, "OggS", 4) == 0)
            fail(at, name + ": Ogg-compressed sample data is not supported");

        const std::size_t unit = (wide ? 2 : 1) * (stereo ? 2 : 1);
        const std::size_t frames = layout.length / unit;
        std::vector<int16_t> left =
            layout.adpcm ? modplug_adpcm_samples(data, frames) : delta_samples(data, frames, wide);
        if (stereo) {
            const std::vector<int16_t> right = delta_samples(data + frames * (wide ? 2 : 1), frames, wide);
            for (std::size_t i = 0; i < frames; ++i)
                left[i] = static_cast<int16_t>((left[i] + right[i]) >> 1);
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
        if (header_loop == 0 || loop_start >= length || loop_length == 0)
            return;
        loop_length = std::min(loop_length, length - loop_start);
        sample.loop_type = header_loop == stored_loop_forward ? stored_loop_forward : stored_loop_pingpong;
        sample.loop_start = loop_start;
        sample.loop_length = loop_length;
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

    ByteReader in_;
    XmModule& module_;
    std::size_t pos_ = 0;
    unsigned pattern_count_ = 0;
    unsigned instrument_count_ = 0;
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

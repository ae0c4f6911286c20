/*
 * Turns an XmModule into the bytes of an XM file, and also offers each section writer on its own.
 * write_xm first checks counts against the format's limits and refuses before any byte is written.
 * It then fills an XmHeaderFields from the model and appends the header with its order table, then
 * every pattern, then each instrument followed by all its sample headers and then their sample
 * data. The section writers reserve zero-filled room with add_section and set fields at xm_layout
 * offsets, so unset bytes and text padding stay zero. Each writer finishes its set_* calls before
 * appending more, because the pointer add_section returns is valid only until the vector grows.
 */
#include "tools/export/xm_writer.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "tools/image/byte_writer.h"
#include "tools/image/image_writer.h"

using namespace xm_layout;

namespace {

// Limits that write_xm checks; the order limit is the size of the order table itself.
constexpr std::size_t max_patterns = 256;
constexpr std::size_t max_instruments = 128;

[[noreturn]] void refuse(const std::string& why)
{
    throw std::invalid_argument(why);
}

// Text fields are padded with zero bytes; a longer text is cut.
void set_text(uint8_t* at, const std::string& text, std::size_t width)
{
    // Only min(size, width) bytes are copied, so a text that fills the width has no terminator.
    // The zero padding comes from the zero-filled room the caller reserved, not from here.
    std::copy_n(text.begin(), std::min(text.size(), width), at);
}

}  // namespace

void put_xm_header(std::vector<uint8_t>& out, const XmHeaderFields& header)
{
    // Reserves only the fields before the order table; the table is appended separately below,
    // with a length that follows header.size.
    uint8_t* at = add_section(out, module_header::order_table_at);
    set_text(at, signature, module_header::signature_bytes);
    set_text(at + module_header::name_at, header.name, module_header::name_bytes);
    at[module_header::end_of_text_at] = module_header::end_of_text;
    set_text(at + module_header::tracker_at, header.tracker, module_header::tracker_bytes);
    set_u16(at + module_header::version_at, header.version);
    set_u32(at + module_header::size_at, header.size);
    // The song length is the number of real orders, not the padded table length written below.
    set_u16(at + module_header::song_length_at, static_cast<uint32_t>(header.orders.size()));
    set_u16(at + module_header::restart_at, header.restart_position);
    set_u16(at + module_header::channel_count_at, header.channels);
    set_u16(at + module_header::pattern_count_at, header.pattern_count);
    set_u16(at + module_header::instrument_count_at, header.instrument_count);
    set_u16(at + module_header::flags_at, header.flags);
    set_u16(at + module_header::speed_at, header.speed);
    set_u16(at + module_header::bpm_at, header.bpm);
    std::vector<uint8_t> orders = header.orders;
    // Pads or cuts the copy to size minus the fixed fields. For example, three orders in a larger
    // table are followed by zeros, and orders beyond the table's length are dropped.
    orders.resize(header.size - module_header::fields_bytes, 0);
    out.insert(out.end(), orders.begin(), orders.end());
}

void put_xm_pattern(std::vector<uint8_t>& out, unsigned rows, const std::vector<PatternCell>& cells,
                    uint32_t header_length)
{
    // Cells are packed before the header is reserved so that the packed size is known when the
    // header is filled in.
    std::vector<uint8_t> packed;
    for (const PatternCell& cell : cells)
        pack_cell(cell, packed);
    // A header_length below pattern_header::bytes still gets room for every field, while the
    // length field records the given value. A larger one leaves zero bytes between the fields and
    // the cells.
    uint8_t* header = add_section(out, std::max<std::size_t>(header_length, pattern_header::bytes));
    set_u32(header + pattern_header::length_at, header_length);
    set_u16(header + pattern_header::rows_at, rows);
    set_u16(header + pattern_header::packed_size_at, static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

std::vector<uint8_t> xm_instrument_header(const XmInstrument& instrument, std::size_t sample_count)
{
    // A zero-filled vector, so the name padding and every field not set here are zero.
    std::vector<uint8_t> bytes(instrument_header::bytes, 0);
    uint8_t* header = bytes.data();
    set_u32(header + instrument_header::size_at, instrument_header::bytes);
    set_text(header + instrument_header::name_at, instrument.name, instrument_header::name_bytes);
    // Written from the parameter, so a builder can state a count that differs from the
    // instrument's own samples.
    set_u16(header + instrument_header::sample_count_at, static_cast<uint32_t>(sample_count));
    set_u32(header + instrument_header::sample_header_size_at, sample_header::bytes);
    // The shift places the block shared with song images where the XM instrument header has it.
    write_instrument_fields(instrument, instrument_header::image_fields_shift, header);
    return bytes;
}

void put_xm_sample_header(std::vector<uint8_t>& out, const XmSampleHeaderFields& sample)
{
    uint8_t* header = add_section(out, sample_header::bytes);
    set_u32(header + sample_header::length_at, sample.length_bytes);
    set_u32(header + sample_header::loop_start_at, sample.loop_start_bytes);
    set_u32(header + sample_header::loop_length_at, sample.loop_length_bytes);
    header[sample_header::volume_at] = sample.volume;
    // Signed values are stored as their two's-complement byte, so a finetune of -1 becomes 0xFF.
    header[sample_header::finetune_at] = static_cast<uint8_t>(sample.finetune);
    header[sample_header::type_at] = sample.type;
    header[sample_header::panning_at] = sample.panning;
    header[sample_header::relative_note_at] = static_cast<uint8_t>(sample.relative_note);
    set_text(header + sample_header::name_at, sample.name, sample_header::name_bytes);
}

void put_xm_sample_data(std::vector<uint8_t>& out, const std::vector<int16_t>& samples)
{
    // Delta encoding: each value is stored minus the one before, starting from 0. For [100, 90,
    // 95] the stored words are 100, 0xFFF6 (that is, -10) and 5. The subtraction is done in int
    // and wraps when cast to 16 bits, so adding the deltas with the same wrap gives back the
    // originals.
    int previous = 0;
    for (int16_t value : samples) {
        put_u16(out, static_cast<uint16_t>(value - previous));
        previous = value;
    }
}

std::vector<uint8_t> write_xm(const XmModule& module)
{
    // All model-wide checks run before out is created, so a refused module produces no partial
    // bytes.
    if (module.orders.size() > module_header::order_table_bytes || module.patterns.size() > max_patterns)
        refuse("an XM module holds at most 256 orders and 256 patterns");
    if (module.instruments.size() > max_instruments)
        refuse("an XM module holds at most 128 instruments, not " + std::to_string(module.instruments.size()));
    if (module.channels < 1 || module.channels > image_layout::max_channel_count)
        refuse("an XM module has 1 to 32 channels, not " + std::to_string(module.channels));

    std::vector<uint8_t> out;
    XmHeaderFields header;
    header.name = module.name;
    header.tracker = module.tracker;
    header.orders = module.orders;
    header.restart_position = static_cast<uint16_t>(module.restart_position);
    header.channels = static_cast<uint16_t>(module.channels);
    header.pattern_count = static_cast<uint16_t>(module.patterns.size());
    header.instrument_count = static_cast<uint16_t>(module.instruments.size());
    header.flags = module.linear_frequencies ? module_header::linear_frequencies : 0;
    header.speed = static_cast<uint16_t>(module.speed);
    header.bpm = static_cast<uint16_t>(module.bpm);
    put_xm_header(out, header);

    for (const XmPattern& pattern : module.patterns) {
        // Computed in size_t, so rows times channels cannot wrap before it is compared with the
        // cell count.
        const std::size_t cells = std::size_t(pattern.rows) * module.channels;
        if (pattern.rows < 1 || pattern.rows > 256 || pattern.cells.size() != cells)
            refuse("a pattern of " + std::to_string(pattern.rows) + " rows holds " +
                   std::to_string(pattern.cells.size()) + " cells on " + std::to_string(module.channels) +
                   " channels");
        // Uses the default header length; only a builder passes another.
        put_xm_pattern(out, static_cast<unsigned>(pattern.rows), pattern.cells);
    }
    for (const XmInstrument& instrument : module.instruments) {
        if (instrument.samples.size() > max_samples_per_instrument)
            refuse("an XM instrument holds at most 16 samples, not " + std::to_string(instrument.samples.size()));
        const std::vector<uint8_t> instrument_bytes = xm_instrument_header(instrument, instrument.samples.size());
        out.insert(out.end(), instrument_bytes.begin(), instrument_bytes.end());
        for (const XmSample& sample : instrument.samples) {
            XmSampleHeaderFields fields;
            fields.name = sample.name;
            // Lengths are stored in bytes, two for each 16-bit sample: 1000 samples give 2000, and
            // the loop start and loop length are doubled the same way.
            fields.length_bytes = static_cast<uint32_t>(sample.data.size() * 2);
            fields.loop_start_bytes = sample.loop_start * 2;
            fields.loop_length_bytes = sample.loop_length * 2;
            fields.volume = sample.volume;
            fields.finetune = sample.finetune;
            // The 16-bit flag is always added to the model's loop bits, because the data below is
            // always written as 16-bit words.
            fields.type = static_cast<uint8_t>(sample.loop_type | sample_header::sixteen_bit);
            fields.panning = sample.panning;
            fields.relative_note = sample.relative_note;
            put_xm_sample_header(out, fields);
        }
        // An instrument's sample data follows all of its sample headers, in the same order as
        // those headers.
        for (const XmSample& sample : instrument.samples)
            put_xm_sample_data(out, sample.data);
    }
    return out;
}

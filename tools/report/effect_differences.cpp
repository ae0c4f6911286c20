/*
 * Walks a module's orders once, row by row, following position jumps and pattern breaks as the
 * player takes them. It keeps per-channel state (instrument, note, offset memory) so each cell can
 * be checked against the kinds of effect whose playback differs from trackers. Walk::run drives
 * the pass and stops at the first order and row it has already visited, so a looping song is read
 * only once. read_row applies the row's flow and speed before reading each cell through read_cell
 * and read_offset, so a speed change counts for its own row. Each kind keeps its first place and a
 * count, and effect_differences turns the kinds used into lines in enum order.
 */
#include "tools/report/effect_differences.h"

#include <array>
#include <set>
#include <utility>

#include "song/effect_numbers.h"

namespace {

// Arpeggio beyond this tick runs off the trackers' table.
constexpr unsigned tracker_arpeggio_ticks = 16;

// Each kind indexes kind_texts at the same position, and kind_count must stay last because it
// sizes both arrays; a new kind needs its text in the same place.
enum Kind {
    offset_past_end,
    offset_past_loop,
    offset_alone_past_end,
    offset_alone,
    key_off_delayed,
    key_off_command,
    key_off_command_never,
    key_off_instrument,
    cut_at_zero,
    retrigger_at_zero,
    delay_alone,
    envelope_position,
    volume_portamento,
    finetune,
    several_delays,
    delay_repeats,
    long_arpeggio,
    kind_count
};

// What the player does; what trackers do.
constexpr std::array<const char*, kind_count> kind_texts = {
    "9xx at or past the sample's end rewinds the voice that was playing instead of starting the note; "
    "trackers stop the note",
    "9xx past the loop's end rewinds the voice that was playing instead of starting the note; trackers play the "
    "note from there",
    "9xx without a note, at or past the playing sample's end, plays it again from its start; trackers leave it "
    "playing",
    "9xx without a note starts the channel's next note at its offset; trackers start that note at its beginning",
    "a key-off with EDy starts the last note again at tick y; trackers release it at tick y",
    "Kxx releases the note on the row's first tick; trackers at tick xx",
    "Kxx releases the note on the row's first tick; trackers never, the row being shorter than xx ticks",
    "a key-off with an instrument number silences the note at once; trackers fade it out",
    "EC0 leaves the note sounding; trackers cut it at once",
    "E90 without a note does not restart the note; trackers restart it on the row's first tick",
    "EDy without a note or an instrument starts the last note again at tick y; trackers leave it playing",
    "Lxx moves the volume envelope only; trackers move the panning envelope too",
    "a volume-column tone portamento with a note jumps to the note; trackers slide to it",
    "E5y sets the sample's finetune to y for its later notes on every channel; trackers set (y - 8) x 16 for "
    "this row's note",
    "several EEx in one row: the last channel's sets the delay; trackers take the first channel's",
    "EEx plays the row's first-tick slides once; trackers apply them again on each repeat",
    "arpeggio at a speed above 16 follows the tick count in threes; trackers run off their 16-tick table",
};

// order and row are 0-based, while channel is 1-based (set as c + 1 in read_row).
struct Place {
    unsigned order = 0;
    unsigned row = 0;
    unsigned channel = 0;
};

struct Uses {
    Place first;
    unsigned count = 0;
};

// What a channel carries from row to row, as far as the lines need it.
struct ChannelState {
    unsigned instrument = 0;  // 1-based, 0 none yet
    unsigned note = 0;        // 0..95
    // Last nonzero 9xx parameter; read_offset multiplies it by 256 to get the sample position.
    unsigned offset_memory = 0;
    std::size_t waiting_offset = 0;  // left by a 9xx without a note for the next note, 0 none
    Place offset_place;
};

bool plays_note(uint8_t note)
{
    // Note 0 is an empty cell; key_off_note and anything above it start no note.
    return note >= 1 && note < key_off_note;
}

const XmInstrument* instrument_of(const XmModule& module, unsigned number)
{
    // Instrument numbers are 1-based; 0 and numbers past the list give null.
    return number >= 1 && number <= module.instruments.size() ? &module.instruments[number - 1] : nullptr;
}

// The sample the channel's note plays, when it has data.
const XmSample* sounding_sample(const XmModule& module, const ChannelState& state)
{
    const XmInstrument* instrument = instrument_of(module, state.instrument);
    if (!instrument)
        return nullptr;
    // The keymap maps the note (0..95) to a sample index; an index out of range or a sample
    // without data gives null, and read_cell then skips every check for that cell.
    const unsigned k = instrument->keymap[state.note];
    if (k >= instrument->samples.size() || instrument->samples[k].data.empty())
        return nullptr;
    return &instrument->samples[k];
}

bool is_extended(const PatternCell& cell, unsigned x)
{
    // The high nibble of the parameter selects the extended subcommand.
    return cell.effect == effect_extended && cell.param >> 4 == x;
}

// A first-tick slide that trackers apply again on every repeat of a delayed row.
bool slides_on_first_tick(const PatternCell& cell)
{
    const unsigned x = cell.param >> 4;
    const unsigned y = cell.param & 0x0F;
    const bool fine_slide = cell.effect == effect_extended &&
                            (x == extended_fine_portamento_up || x == extended_fine_portamento_down ||
                             x == extended_fine_volume_up || x == extended_fine_volume_down);
    const bool extra_fine = cell.effect == effect_extra_fine_portamento && (x == 1 || x == 2);
    // Fine and extra-fine slides count only with a nonzero low digit; volume-column bytes 0x80 to
    // 0x9F count whatever their digit.
    return ((fine_slide || extra_fine) && y != 0) || (cell.volume >= 0x80 && cell.volume <= 0x9F);
}

class Walk {
public:
    explicit Walk(const XmModule& module) : module_(module), channels_(module.channels), speed_(module.speed) {}

    std::array<Uses, kind_count> run()
    {
        // Reaching an order and row a second time ends the walk, so a song that jumps back (for
        // example with B00) stops instead of running forever, and each row is read at most once.
        std::set<std::pair<unsigned, unsigned>> seen;
        unsigned order = 0;
        unsigned row = 0;
        while (order < module_.orders.size()) {
            const unsigned number = module_.orders[order];
            // Orders naming no pattern, or an empty pattern, are skipped.
            if (number >= module_.patterns.size() || module_.patterns[number].cells.empty()) {
                ++order;
                row = 0;
                continue;
            }
            const XmPattern& pattern = module_.patterns[number];
            // A break target past the pattern's rows starts it at row 0: a break to row 40 in a
            // 32-row pattern begins at row 0.
            if (row >= unsigned(pattern.rows))
                row = 0;
            if (!seen.insert({order, row}).second)
                break;
            // Cells are stored row by row, with module_.channels cells per row.
            const PatternCell* cells = &pattern.cells[std::size_t(row) * module_.channels];
            int next_order = -1;
            int next_row = -1;
            read_row(cells, Place{order, row, 0}, next_order, next_row);
            if (next_order >= 0) {
                order = unsigned(next_order);
                row = unsigned(next_row);
            } else if (++row >= unsigned(pattern.rows)) {
                ++order;
                row = 0;
            }
        }
        return uses_;
    }

private:
    void use(Kind kind, Place place)
    {
        // Only the first use records its place; later uses only raise the count.
        if (uses_[kind].count++ == 0)
            uses_[kind].first = place;
    }

    // The row's jumps and speed as the player takes them, channel by channel.
    void follow_flow(const PatternCell* cells, unsigned order, int& next_order, int& next_row)
    {
        // Later channels override earlier ones: with Bxx on channel 1 and Dxx on channel 3, the
        // order comes from Bxx and the row from Dxx, because jump_seen keeps the break from
        // replacing the order.
        const auto length = int(module_.orders.size());
        bool jump_seen = false;
        for (unsigned c = 0; c < module_.channels; ++c) {
            const PatternCell& cell = cells[c];
            // Parameters below 32 set the speed; larger ones set the tempo, which the walk does
            // not need.
            if (cell.effect == effect_speed_or_tempo && cell.param < 32)
                speed_ = cell.param;
            if (cell.effect == effect_position_jump) {
                next_row = 0;
                // A jump past the last order goes to order 0.
                next_order = cell.param < length ? cell.param : 0;
                jump_seen = true;
            } else if (cell.effect == effect_pattern_break) {
                // The break parameter is read as two decimal digits: 0x32 gives row 32, and 0x1A
                // gives 1 * 10 + 10 = 20; anything above 63 gives row 0.
                const int row = (cell.param >> 4) * 10 + (cell.param & 0x0F);
                next_row = row > 63 ? 0 : row;
                if (!jump_seen)
                    next_order = int(order) + 1;
                // A break from the last order wraps to order 0.
                if (next_order >= length)
                    next_order = 0;
            }
        }
    }

    void read_row(const PatternCell* cells, Place place, int& next_order, int& next_row)
    {
        follow_flow(cells, place.order, next_order, next_row);
        unsigned delays = 0;
        // The differing-delay line needs at least two distinct EEx values, because equal values
        // give the same delay whichever channel sets it.
        std::set<unsigned> delay_values;
        bool delayed = false;
        Place delay_place;
        bool slides = false;
        Place slide_place;
        for (unsigned c = 0; c < module_.channels; ++c) {
            place.channel = c + 1;
            const PatternCell& cell = cells[c];
            read_cell(cell, channels_[c], place);
            if (is_extended(cell, extended_pattern_delay)) {
                ++delays;
                delay_values.insert(cell.param & 0x0F);
                // Only a nonzero delay repeats the row; delay_place ends on the last channel with
                // EEx, the one the player takes.
                delayed = delayed || (cell.param & 0x0F) != 0;
                delay_place = place;
            }
            // slide_place stays on the first channel with a repeated slide.
            if (!slides && slides_on_first_tick(cell)) {
                slides = true;
                slide_place = place;
            }
        }
        if (delays > 1 && delay_values.size() > 1)
            use(several_delays, delay_place);
        if (delayed && slides)
            use(delay_repeats, slide_place);
    }

    void read_cell(const PatternCell& cell, ChannelState& state, Place place)
    {
        // A tone-portamento row glides toward its note without taking its note or instrument, so
        // the state keeps the note that is actually sounding.
        const bool portamento_row =
            cell.effect == effect_tone_portamento || cell.effect == effect_tone_portamento_volume_slide;
        const bool has_note = plays_note(cell.note);
        if (cell.instrument != 0 && !portamento_row)
            state.instrument = cell.instrument;
        if (has_note && !portamento_row)
            state.note = cell.note - 1u;
        // A 9xx with parameter 0 reuses the memory, which is updated before the sample check
        // below.
        if (cell.effect == effect_sample_offset && cell.param != 0)
            state.offset_memory = cell.param;

        // Without a sounding sample (no instrument yet, or an empty one) no kind is checked for
        // this cell.
        const XmSample* sample = sounding_sample(module_, state);
        if (!sample)
            return;
        const unsigned y = cell.param & 0x0F;
        // Only EDy with y from 1 to speed - 1 delays the note: at speed 6, ED1 to ED5 count and
        // ED6 does not.
        const bool delays_note = is_extended(cell, extended_note_delay) && y != 0 && y < speed_;
        const bool starts_note = has_note && !portamento_row;

        // A note whose volume-column byte is 0xF0 or more does not count as a trigger for the
        // offset checks.
        read_offset(cell, starts_note && cell.volume < 0xF0, *sample, state, place);
        if (cell.note == key_off_note && delays_note)
            use(key_off_delayed, place);
        if (cell.effect == effect_key_off && cell.param != 0 && cell.note != key_off_note)
            use(cell.param < speed_ ? key_off_command : key_off_command_never, place);
        if (cell.note == key_off_note && cell.instrument != 0) {
            const XmInstrument* named = instrument_of(module_, cell.instrument);
            if (named && !(named->volume_envelope.type & envelope_on))
                use(key_off_instrument, place);
        }
        if (cell.effect == effect_extended && cell.param == 0xC0)
            use(cut_at_zero, place);
        if (cell.effect == effect_extended && cell.param == 0x90 && !has_note)
            use(retrigger_at_zero, place);
        if (delays_note && cell.note == 0 && cell.instrument == 0)
            use(delay_alone, place);
        // state.instrument is valid here because sounding_sample found it.
        if (cell.effect == effect_envelope_position &&
            (module_.instruments[state.instrument - 1].panning_envelope.type & envelope_on))
            use(envelope_position, place);
        if (cell.volume >= 0xF0 && starts_note)
            use(volume_portamento, place);
        if (is_extended(cell, extended_finetune))
            use(finetune, place);
        if (cell.effect == effect_arpeggio && cell.param != 0 && speed_ > tracker_arpeggio_ticks)
            use(long_arpeggio, place);
    }

    // A 9xx whose offset the voice cannot start at rewinds it; one on a row
    // that starts no note leaves its offset in the voice for the next note.
    void read_offset(const PatternCell& cell, bool triggers, const XmSample& sample, ChannelState& state,
                     Place place)
    {
        // Looping samples end at the loop's end, others at their data's end: with 1000 samples
        // looping from 200 for 300, end is 500, 9x02 (512) is past the loop and 9x04 (1024) is
        // past the end.
        const std::size_t end =
            sample.loop_type != 0 ? sample.loop_start + sample.loop_length : sample.data.size();
        if (cell.effect != effect_sample_offset) {
            // The voice drops an offset the new note's sample cannot start at.
            if (triggers && state.waiting_offset != 0 && state.waiting_offset < end)
                use(offset_alone, state.offset_place);
            if (triggers)
                state.waiting_offset = 0;
            return;
        }
        const std::size_t offset = std::size_t(state.offset_memory) * 256;
        // A new 9xx replaces any waiting offset.
        state.waiting_offset = 0;
        if (offset >= end && triggers) {
            use(offset < sample.data.size() ? offset_past_loop : offset_past_end, place);
        } else if (offset >= end) {
            use(offset_alone_past_end, place);
        } else if (!triggers) {
            // Only an offset that fits the sample, on a row that triggers no note, is left
            // waiting.
            state.waiting_offset = offset;
            state.offset_place = place;
        }
    }

    const XmModule& module_;
    std::vector<ChannelState> channels_;
    unsigned speed_;
    std::array<Uses, kind_count> uses_{};
};

}  // namespace

std::vector<std::string> effect_differences(const XmModule& module)
{
    std::vector<std::string> lines;
    const std::array<Uses, kind_count> uses = Walk(module).run();
    for (int kind = 0; kind < kind_count; ++kind) {
        const Uses& found = uses[kind];
        if (found.count == 0)
            continue;
        // Lines follow Kind order; a count of 3 adds "and 2 more".
        lines.push_back("order " + std::to_string(found.first.order) + ", row " + std::to_string(found.first.row) +
                        ", channel " + std::to_string(found.first.channel) +
                        (found.count > 1 ? " and " + std::to_string(found.count - 1) + " more" : "") + ": " +
                        kind_texts[kind]);
    }
    return lines;
}

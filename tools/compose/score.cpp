/*
 * The sheet notation. note turns names into note numbers. A Sheet keeps rows × channel_count cells
 * in one row-major vector, which line, hits, effect and volume write through the bounds-checked
 * at. Cells start empty, and each writer changes only the fields it names. pattern copies a run of
 * whole rows out as an ImagePattern.
 */
#include "tools/compose/score.h"

#include <stdexcept>
#include <string>

uint8_t note(std::string_view name)
{
    static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw std::invalid_argument("not a note: " + std::string(name));
    int value = semitones[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#' || name[at] == 'b')
        value += name[at++] == '#' ? 1 : -1;
    // After the optional accidental, exactly one octave digit from 0 to 7 must remain.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '7')
        throw std::invalid_argument("not a note: " + std::string(name));
    // Twelve notes an octave, counted from 1: C4 gives 4*12+0+1 = 49, A4 gives 48+9+1 = 58.
    return static_cast<uint8_t>((name[at] - '0') * 12 + value + 1);
}

Sheet::Sheet(int rows) : rows_(rows), cells_(std::size_t(rows) * channel_count, PatternCell{}) {}

PatternCell& Sheet::at(int row, int channel)
{
    if (row < 0 || row >= rows_ || channel < 0 || channel >= channel_count)
        throw std::out_of_range("cell " + std::to_string(row) + ":" + std::to_string(channel) + " is off the sheet");
    return cells_[std::size_t(row) * channel_count + channel];
}

void Sheet::line(int channel, int row, int step, std::string_view tokens, uint8_t instrument, uint8_t slide)
{
    std::size_t at = 0;
    while (at < tokens.size()) {
        if (tokens[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = tokens.find(' ', at);
        if (end == std::string_view::npos)
            end = tokens.size();
        const std::string_view token = tokens.substr(at, end - at);
        at = end;
        // The cell is fetched before the token is read, so even a "." past the sheet's end throws
        // out_of_range.
        PatternCell& cell = this->at(row, channel);
        if (token == "^") {
            cell.note = key_off_note;
        } else if (token[0] == '~') {
            cell.note = note(token.substr(1));
        } else if (token[0] == '/') {
            cell.note = note(token.substr(1));
            cell.effect = effect_tone_portamento;
            cell.param = slide;
        } else if (token != ".") {
            cell.note = note(token);
            cell.instrument = instrument;
        }
        row += step;
    }
}

void Sheet::hits(int channel, int row, int step, std::string_view steps, uint8_t instrument, uint8_t pitch)
{
    for (char hit : steps) {
        // A "." leaves the cell untouched but still advances `row`. An "x" leaves the volume
        // column as it was, so the instrument's own volume applies.
        if (hit != '.') {
            PatternCell& cell = at(row, channel);
            cell.note = pitch;
            cell.instrument = instrument;
            if (hit == 'o')
                cell.volume = set_volume(28);
            else if (hit == '-')
                cell.volume = set_volume(14);
            else if (hit == 'd') {
                cell.effect = effect_extended;
                // The note-delay command sits in the high nibble and a delay of one tick in the
                // low nibble.
                cell.param = note_delay | 1;
            } else if (hit != 'x')
                throw std::invalid_argument(std::string("unknown drum step ") + hit);
        }
        row += step;
    }
}

void Sheet::effect(int channel, int row, uint8_t effect, uint8_t param)
{
    PatternCell& cell = at(row, channel);
    cell.effect = effect;
    cell.param = param;
}

void Sheet::volume(int channel, int row, uint8_t volume)
{
    at(row, channel).volume = volume;
}

ImagePattern Sheet::pattern(int first_row, int rows) const
{
    if (first_row < 0 || rows < 1 || first_row + rows > rows_)
        throw std::out_of_range("rows " + std::to_string(first_row) + "+" + std::to_string(rows) + " are off the sheet");
    ImagePattern result;
    result.rows = rows;
    // With row-major storage, a run of whole rows is one contiguous block of rows*channel_count
    // cells.
    const auto first = cells_.begin() + std::ptrdiff_t(first_row) * channel_count;
    result.cells.assign(first, first + std::ptrdiff_t(rows) * channel_count);
    return result;
}

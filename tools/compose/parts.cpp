/*
 * Helpers that the song parts share, built on Sheet: drum bars, crashes, echoes, arpeggios, glides
 * and held effects. Each writes straight into cells through Sheet::at, hits or effect, so a later
 * call on the same cell overwrites the fields an earlier one set. add_patterns then cuts the
 * finished sheet into patterns.
 */
#include "tools/compose/parts.h"

#include <string>

void crash(Sheet& sheet, int channel, int row)
{
    sheet.at(row, channel) = {note("C5"), noise, 0, effect_key_off, 0};
}

void drum_bar(Sheet& sheet, int channel, int row, std::string_view sixteenths, Sound sound, const char* pitch)
{
    sheet.hits(channel, row, 2, sixteenths, sound, note(pitch));
}

namespace {

// The diatonic third below a note of A minor; the raised G# takes E.
uint8_t third_below(uint8_t pitch)
{
    // Example: C4 is note 49, pitch class (49-1)%12 = 0, and goes down 3 to 46, A3; G# is class 8
    // and goes down 4 to E.
    static const int down[12] = {3, 4, 3, 3, 4, 3, 4, 3, 4, 4, 3, 4};  // semitones, by pitch class from C
    return static_cast<uint8_t>(pitch - down[(pitch - 1) % 12]);
}

}  // namespace

void echo(Sheet& sheet, const Echo& how)
{
    bool phrase_start = true;
    // Stops at `last` or where the delayed row would fall off the sheet, so an echo never spills
    // past the sheet's end.
    for (int row = how.first; row <= how.last && row + how.delay < sheet.rows(); ++row) {
        const PatternCell source = sheet.at(row, how.from);
        if (!source.note)
            continue;
        PatternCell& cell = sheet.at(row + how.delay, how.to);
        cell.note = source.note != key_off_note && how.third_lower ? third_below(source.note) : source.note;
        // Key offs are copied as they are and reset the phrase, so the next note after a rest
        // names the instrument again.
        if (source.note == key_off_note) {
            phrase_start = true;
            continue;
        }
        if (how.legato && !phrase_start) {
            if (source.effect == effect_tone_portamento) {
                cell.effect = effect_tone_portamento;
                cell.param = source.param;
            }
            continue;
        }
        cell.instrument = how.sound;
        cell.volume = set_volume(how.volume);
        cell.effect = effect_set_panning;
        cell.param = how.pan;
        phrase_start = false;
    }
}

void arpeggiate(Sheet& sheet, int channel, int row, int rows, uint8_t chord)
{
    for (int r = row; r < row + rows; ++r)
        sheet.effect(channel, r, effect_arpeggio, chord);
}

void glide(Sheet& sheet, int channel, int row, int rows)
{
    for (int r = row + 1; r <= row + rows; ++r)
        sheet.effect(channel, r, effect_tone_portamento, 0);
}

void sustain_effect(Sheet& sheet, int channel, int row, int rows, uint8_t effect, uint8_t first)
{
    sheet.effect(channel, row, effect, first);
    for (int r = row + 1; r < row + rows; ++r)
        sheet.effect(channel, r, effect, 0);
}

void add_patterns(std::vector<ImagePattern>& patterns, const Sheet& sheet)
{
    // The sheet's rows must be a multiple of pattern_rows, or Sheet::pattern throws on the last,
    // partial chunk.
    for (int row = 0; row < sheet.rows(); row += pattern_rows)
        patterns.push_back(sheet.pattern(row, pattern_rows));
}

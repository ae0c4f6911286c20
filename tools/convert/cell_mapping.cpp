#include "tools/convert/cell_mapping.h"

#include <algorithm>

#include "song/effect_numbers.h"
#include "song/image_layout.h"

namespace {

// The effect numbers the player carries out: 0..9, A..H, K, L, P, R, T, X.
bool played_effect(uint8_t effect)
{
    return effect <= effect_global_volume_slide || effect == effect_key_off || effect == effect_envelope_position ||
           effect == effect_panning_slide || effect == effect_multi_retrigger || effect == effect_tremor ||
           effect == effect_extra_fine_portamento;
}

// The player's panning runs from right (0) to left (255), the tracker's from
// left to right, so every panning command is mirrored; each mirror is its own
// inverse, which lets one function serve both ways.
void mirror_panning(PatternCell& cell)
{
    const uint8_t x = cell.param >> 4;
    const uint8_t y = cell.param & 0x0F;
    switch (cell.effect) {
    case effect_set_panning:
        cell.param = static_cast<uint8_t>(255 - cell.param);
        break;
    case effect_panning_slide:
        // A slide to the right (high nibble) becomes one to the left (low
        // nibble) and the other way round; the high nibble wins in both.
        cell.param = x ? x : static_cast<uint8_t>(y << 4);
        break;
    case effect_extended:
        if (x == extended_panning)
            cell.param = static_cast<uint8_t>(extended_panning << 4 | (15 - y));
        break;
    }

    const uint8_t v = cell.volume & 0x0F;
    switch (cell.volume & 0xF0) {
    case 0xC0:
        // Set panning y x 16: the mirror 255 - 16y is not a multiple of 16, so
        // an empty effect column takes it as an exact 8xx.
        if (cell.effect == 0 && cell.param == 0) {
            cell.volume = 0;
            cell.effect = effect_set_panning;
            cell.param = static_cast<uint8_t>(255 - 16 * v);
        } else {
            cell.volume = static_cast<uint8_t>(0xC0 | (15 - v));
        }
        break;
    case 0xD0:
        cell.volume = static_cast<uint8_t>(0xE0 | v);
        break;
    case 0xE0:
        cell.volume = static_cast<uint8_t>(0xD0 | v);
        break;
    }
}

// Notes above key-off and unknown effect numbers do nothing in either program.
void drop_unplayed_values(PatternCell& cell)
{
    if (cell.note > key_off_note)
        cell.note = 0;
    if (cell.effect >= effect_count)
        cell.effect = cell.param = 0;
}

}  // namespace

PatternCell map_cell(const PatternCell& cell)
{
    PatternCell out = cell;
    drop_unplayed_values(out);
    if (out.instrument > image_layout::max_instrument_number)
        out.instrument = 0;
    if (out.effect == effect_set_volume)
        out.param = std::min<uint8_t>(out.param, 64);
    mirror_panning(out);
    return out;
}

PatternCell module_cell(const PatternCell& cell)
{
    PatternCell out = cell;
    drop_unplayed_values(out);
    mirror_panning(out);
    return out;
}

std::optional<std::string> unplayed_command(const PatternCell& cell)
{
    const uint8_t x = cell.param >> 4;
    const uint8_t y = cell.param & 0x0F;
    if (!played_effect(cell.effect)) {
        if (cell.effect >= effect_count)
            return "effect number " + std::to_string(cell.effect) + " is not played";
        return std::string("effect ") + effect_letter(cell.effect) + "xx is not played";
    }
    if (cell.effect == effect_extended && x == extended_glissando && y != 0)
        return "glissando control E3x is not played";
    if (cell.effect == effect_extended && x == extended_finetune)
        return "E5x sets a finetune other than FastTracker 2's";
    if (cell.effect == effect_key_off && cell.param != 0)
        return "key-off Kxx with a delay acts at once";
    if (cell.effect == effect_extra_fine_portamento && x != 1 && x != 2 && cell.param != 0)
        return "Xxy with x other than 1 or 2 is not played";
    return std::nullopt;
}

ImageEnvelope mirrored_panning_envelope(ImageEnvelope envelope)
{
    for (EnvelopePoint& point : envelope.points)
        point.y = static_cast<uint16_t>(64 - std::min<uint16_t>(point.y, 64));
    return envelope;
}

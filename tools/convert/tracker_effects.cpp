/*
 * Walks every cell of every pattern once, writing EC0 as C00 and moving a volume-column tone
 * portamento that has a note into an empty effect column as 3xx. The counts gathered in
 * TrackerEffectsEdit then feed the two account functions, which turn them into report sentences.
 */
#include "tools/convert/tracker_effects.h"

#include "song/effect_numbers.h"

namespace {

constexpr uint8_t note_cut_at_once = 0xC0;

bool plays_note(uint8_t note)
{
    // Note 0 is an empty cell and key_off_note and above are not notes, so only 1 up to key-off
    // counts.
    return note >= 1 && note < key_off_note;
}

bool tone_portamento_in_volume_column(const PatternCell& cell)
{
    // Volume-column values 0xF0..0xFF are tone portamento; the low nibble is its speed.
    return cell.volume >= 0xF0 && plays_note(cell.note);
}

std::string cells(unsigned count)
{
    return std::to_string(count) + (count == 1 ? " cell" : " cells");
}

}  // namespace

TrackerEffectsEdit keep_tracker_effects(XmModule& module)
{
    TrackerEffectsEdit edit;
    for (XmPattern& pattern : module.patterns)
        for (PatternCell& cell : pattern.cells) {
            // EC0 is tested first, so a cell holding EC0 and a volume-column portamento is counted
            // only as a cut and its volume column is left as it was.
            if (cell.effect == effect_extended && cell.param == note_cut_at_once) {
                cell.effect = effect_set_volume;
                cell.param = 0;
                ++edit.cuts;
            } else if (tone_portamento_in_volume_column(cell) && cell.effect != effect_tone_portamento &&
                       cell.effect != effect_tone_portamento_volume_slide) {
                // Any other effect or a nonzero parameter means the effect column is taken; the
                // cell is counted as kept and not changed.
                if (cell.effect != 0 || cell.param != 0) {
                    ++edit.kept;
                    continue;
                }
                // The column's speed is sixteen times its digit; 3xx memorises
                // into the same speed, and both keep it when given 0.
                cell.effect = effect_tone_portamento;
                // Volume 0xF4 gives 3xx with param 0x40.
                cell.param = static_cast<uint8_t>((cell.volume & 0x0F) << 4);
                // The volume column is cleared so the portamento is not given twice.
                cell.volume = 0;
                ++edit.portamentos;
            }
        }
    return edit;
}

std::string rewrite_account(const TrackerEffectsEdit& edit)
{
    std::string account;
    if (edit.cuts)
        account = "EC0 as C00 in " + cells(edit.cuts);
    if (edit.portamentos)
        account += (account.empty() ? "" : ", ") + std::string("the volume column's tone portamento with a note as ") +
                   "3xx in " + cells(edit.portamentos);
    if (account.empty())
        return "--tracker-effects: no EC0 and no tone portamento with a note in the volume column to rewrite";
    return "--tracker-effects wrote " + account;
}

std::string kept_account(const TrackerEffectsEdit& edit)
{
    // An empty string tells the caller there is nothing to report.
    if (!edit.kept)
        return "";
    return "--tracker-effects: the volume column's tone portamento with a note stays in " + cells(edit.kept) +
           " whose effect column is taken: the player jumps to the note there";
}

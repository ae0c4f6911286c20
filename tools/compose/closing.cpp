// Breakdown, build, climax and ending: orders 10 to 18.
#include "tools/compose/parts.h"

#include <string>

namespace {

// Drums out, bells and choir over Dm Am F E. Speed 6: a row is a sixteenth
// and a bar sixteen rows, at the same tempo.
Sheet breakdown()
{
    constexpr int bar = 16;
    Sheet s(pattern_rows);
    crash(s, kick_channel, 0);
    s.effect(bass_channel, 0, effect_speed_or_tempo, 6);
    s.hits(kick_channel, 2 * bar, 1, "o.......o.......x...o...x...o.x.", kick, note("C4"));

    s.line(bass_channel, 0, bar, "D3 A2 F2 E2", triangle);
    s.line(pad_channel, 0, bar, "D4 /C4 . /B3", pad, 0x08);
    glide(s, pad_channel, bar, 2);
    glide(s, pad_channel, 3 * bar, 2);
    s.line(chord_channel, 0, bar, "F4 /E4 /A4 /G#4", choir, 0x08);
    s.volume(chord_channel, 0, set_volume(28));
    for (int b = 1; b < 4; ++b)
        glide(s, chord_channel, b * bar, 2);
    s.at(4 * bar - 4, chord_channel).note = key_off_note;

    s.line(lead_channel, 0, 2,
           "D5 F5 A5 D6 A5 F5 D5 F5 C5 E5 A5 C6 A5 E5 C5 E5 C5 F5 A5 C6 A5 F5 C5 F5 B4 E5 G#5 B5 E6 . . .", bell);
    echo(s, {lead_channel, echo_channel, 0, 63, 3, bell, 16, 0x40, false});

    // A slow line on the pulse, with vibrato on its long notes.
    s.line(snare_channel, 0, 1,
           "F5 . . . . . ~E5 . ~D5 . . . ~A5 . . . G5 . . . . . ~E5 . ~C5 . . . ~E5 . . . "
           "F5 . . . . . ~A5 . ~C6 . . . ~B5 . ~A5 . G#5 . . . . . . . ~B5 . . . ^ . . .",
           pulse);
    for (int b = 0; b < 4; ++b) {
        s.volume(snare_channel, b * bar, set_volume(30));
        sustain_effect(s, snare_channel, b * bar + 2, 4, effect_vibrato, 0x52);
    }

    // Wind drifting across from one side to the other.
    s.line(hat_channel, 4, 36, "C2 ^", noise);
    s.volume(hat_channel, 4, set_volume(14));
    s.effect(hat_channel, 4, effect_set_panning, 0xE0);
    sustain_effect(s, hat_channel, 5, 30, effect_panning_slide, 0x01);
    return s;
}

// Build back over F G | Am Am | F G: kick, bass and snare return and thicken,
// the snare rolls into a multi-retrigger, a riser climbs, and the last beat
// is a held rest (pattern delay) that breaks straight into the climax.
Sheet build()
{
    Sheet s(3 * pattern_rows);
    const char* const kicks[6] = {"x.......x.......", "x.......x.......", "x...x...x...x...",
                                  "x...x...x...x...", "x...x...x...x...", "x...x...x......."};
    const char* const snares[6] = {"........x.......", "....x.......x...", "o...o...x...x...",
                                   "o.o.o.o.x.x.x.x.", "-o-o-ooooxxxxxxx", ""};
    const char* const hats[6] = {"..x...x...x...x.", "..x...x...x...x.", "o.x.o.x.o.x.o.x.",
                                 "o.x.o.x.o.x.o.x.", "oxoxoxoxoxoxoxox", "oxoxoxoxoxox...."};
    for (int bar = 0; bar < 6; ++bar) {
        drum_bar(s, kick_channel, bar * bar_rows, kicks[bar], kick);
        drum_bar(s, snare_channel, bar * bar_rows, snares[bar], snare);
        drum_bar(s, hat_channel, bar * bar_rows, hats[bar], hihat);
    }
    s.effect(kick_channel, 0, effect_speed_or_tempo, 3);

    // The roll: a hit every row, louder and louder; on the last beat each
    // hit is retriggered twice more within its row, one volume step up each
    // time. (Retriggers restart the sample but not its envelope, so every
    // row needs its own note.)
    const int roll = 5 * bar_rows;
    for (int row = roll; row < roll + 24; ++row) {
        s.line(snare_channel, row, 1, "C4", snare);
        s.volume(snare_channel, row, set_volume(20 + 3 * (row - roll) / 2));
        if (row >= roll + 16)
            s.effect(snare_channel, row, effect_multi_retrigger, 0x91);
    }

    // The held rest: everything stops for a beat, the kick dives, and the
    // pattern breaks into the climax on time.
    const int rest = 5 * bar_rows + 24;
    s.line(kick_channel, rest, 1, "C4", kick);
    s.effect(kick_channel, rest, effect_portamento_down, 0x08);
    s.volume(snare_channel, rest, set_volume(0));
    s.volume(hat_channel, rest, set_volume(0));
    for (int channel = bass_channel; channel < channel_count; ++channel)
        s.effect(channel, rest, effect_extended, note_cut | 1);
    s.effect(snare_channel, rest, effect_extended, pattern_delay | 7);
    s.effect(hat_channel, rest, effect_pattern_break, 0);

    s.line(bass_channel, 0, 2,
           "F1 . . . . . . . F2 . . . . . . . G1 . . . . . . . G2 . . . . . . . "
           "A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . A1 A1 A2 A2 "
           "F1 F1 F2 F1 F1 F1 F2 F1 F1 F1 F2 F1 F1 F1 F2 F1 G1 G1 G2 G1 G1 G1 G2 G1 G1 G1 G2 G1",
           bass);
    s.line(lead_channel, 0, 4,
           "C5 F5 A5 C6 A5 F5 C5 F5 B4 D5 G5 B5 G5 D5 B4 D5 C5 E5 A5 C6 A5 E5 C5 E5 C5 E5 A5 C6 E6 C6 A5 E5",
           bell);
    echo(s, {lead_channel, echo_channel, 0, 2 * bar_rows - 1, 6, bell, 14, 0x40, false});
    s.line(lead_channel, 4 * bar_rows, 2,
           "E5 . ~A5 . C6 . . ~B5 . ~A5 . ~G5 ~A5 . . . G5 . ~A5 . ~B5 . ~C6 . D6 . ~E6 . . .", saw);

    s.line(chord_channel, 0, bar_rows, "F3 G3 A3 A3 F3 G3", major_chord);
    for (int bar = 0; bar < 6; ++bar)
        s.volume(chord_channel, bar * bar_rows, set_volume(14 + 4 * bar));
    s.at(2 * bar_rows, chord_channel).instrument = minor_chord;
    s.at(3 * bar_rows, chord_channel).instrument = minor_chord;

    s.line(pad_channel, 0, bar_rows, "/C4 /D4 /C4 . /C4 /D4", pad, 0x08);
    for (int bar : {0, 1, 2, 4, 5})
        glide(s, pad_channel, bar * bar_rows, 2);

    // The riser: noise climbing and swelling through the last two bars.
    const int riser = 4 * bar_rows;
    s.line(echo_channel, riser, 1, "C3", noise);
    s.volume(echo_channel, riser, set_volume(0));
    sustain_effect(s, echo_channel, riser, 56, effect_portamento_up, 0x03);
    for (int row = riser + 3; row < rest; row += 3)
        s.volume(echo_channel, row, volume_up(1));
    return s;
}

// The tune in full: four-to-the-floor, saw lead with a third below on the
// pulse, square arpeggios and gated chords.
Sheet climax()
{
    Sheet s(4 * pattern_rows);
    const char* const roots[8][2] = {{"A1", "A2"}, {"F1", "F2"}, {"C2", "C3"}, {"G1", "G2"},
                                     {"A1", "A2"}, {"F1", "F2"}, {"G1", "G2"}, {"A1", "A2"}};
    const char* const arps[8] = {"A4", "F4", "C5", "G4", "A4", "F4", "G4", "A4"};
    const bool minor[8] = {true, false, false, false, true, false, false, true};
    for (int bar = 0; bar < 8; ++bar) {
        const int row = bar * bar_rows;
        const bool last = bar % 4 == 3;
        drum_bar(s, kick_channel, row, last ? "x...x...x...x.x." : "x...x...x...x...", kick);
        drum_bar(s, snare_channel, row, bar == 7 ? "....x...x.x.xxxx" : last ? "....x.......x.xx" : "....x..-....x.-.",
                 snare);
        drum_bar(s, hat_channel, row, "-x-x-x-x-x-x-x-x", hihat);
        s.line(lead_channel, row, 2, theme_melody[bar], saw);

        const std::string low = roots[bar][0], high = roots[bar][1];
        const std::string bass_bar = low + " . " + high + " " + low + " . " + high + " " + low + " . " + high + " " +
                                     low + " . " + high + " " + low + " . " + high + " .";
        s.line(bass_channel, row, 2, bass_bar, bass);

        s.line(chord_channel, row, bar_rows / 2, std::string(arps[bar]) + " " + arps[bar], square);
        arpeggiate(s, chord_channel, row, bar_rows, minor[bar] ? minor_arpeggio : major_arpeggio);
        s.volume(chord_channel, row, set_volume(24));
        s.volume(chord_channel, row + bar_rows / 2, set_volume(18));

        s.line(pad_channel, row, 1, std::string(roots[bar][1]).replace(1, 1, "3"), minor[bar] ? minor_chord : major_chord);
    }
    // Hat rolls into every fourth bar, a crash where each half starts.
    for (int bar : {3, 7})
        for (int sixteenth : {13, 15})
            s.effect(hat_channel, bar * bar_rows + 2 * sixteenth, effect_extended, retrigger | 1);
    for (int bar : {0, 4})
        crash(s, hat_channel, bar * bar_rows);
    s.at(3 * bar_rows, lead_channel).instrument = saw;
    glide(s, lead_channel, 3 * bar_rows, 1);
    sustain_effect(s, lead_channel, 7 * bar_rows + 14, 14, effect_vibrato, 0x73);
    echo(s, {lead_channel, echo_channel, 0, 8 * bar_rows - 1, 0, pulse, 24, 0x40, true, true});
    return s;
}

// F G, a last Am that rings out, then the bell's motif as the tempo slows
// into the intro of the next pass.
Sheet ending()
{
    Sheet s(pattern_rows + 16);
    drum_bar(s, kick_channel, 0, "x...x...x...x...x", kick);
    drum_bar(s, snare_channel, 0, "....x...x.x.xxxx", snare);
    drum_bar(s, hat_channel, 0, "o.x.o.x.o.x.o.x.", hihat);
    crash(s, hat_channel, bar_rows);
    s.line(bass_channel, 0, 2, "F1 . F2 . F1 . F2 . G1 . G2 . G1 . G2 . A1 . . . . . . . . . . . . . ^", bass);
    s.line(lead_channel, 0, 2, "C6 . ~A5 . ~F5 . A5 . D6 . ~B5 . ~G5 . B5 . A5 . . . . . . . . . . . . . ^", saw);
    sustain_effect(s, lead_channel, bar_rows + 4, 8, effect_vibrato, 0x73);
    sustain_effect(s, lead_channel, bar_rows + 12, 16, effect_vibrato_volume_slide, 0x02);
    echo(s, {lead_channel, echo_channel, 0, bar_rows - 1, 0, pulse, 24, 0x40, true, true});
    s.line(echo_channel, bar_rows, 1, "E5", pulse);
    s.volume(echo_channel, bar_rows, set_volume(20));
    s.at(bar_rows + 28, echo_channel).note = key_off_note;

    s.line(chord_channel, 0, 8, "F4 . G4 . A4", square);
    arpeggiate(s, chord_channel, 0, 16, major_arpeggio);
    arpeggiate(s, chord_channel, 16, 16, major_arpeggio);
    arpeggiate(s, chord_channel, bar_rows, 24, minor_arpeggio);
    for (int row = bar_rows + 4; row < bar_rows + 24; row += 2)
        s.volume(chord_channel, row, volume_down(1));
    s.line(pad_channel, 0, 16, "F3 G3 A3", major_chord);
    s.at(bar_rows, pad_channel).instrument = minor_chord;
    s.at(bar_rows + 8, pad_channel).note = key_off_note;

    // Slower and slower: the rows stretch to four ticks, then six.
    s.effect(kick_channel, 56, effect_speed_or_tempo, 4);
    s.effect(kick_channel, 64, effect_speed_or_tempo, 6);
    s.line(lead_channel, 64, 1, "E5 . A5 . C6 . . B5 . . . . ^", bell);
    echo(s, {lead_channel, echo_channel, 64, 79, 3, bell, 16, 0x40, false});
    // Pads from the last chord on, held under the motif and let go as the
    // intro's own pads come in.
    s.line(snare_channel, bar_rows, 1, "A3", pad);
    s.volume(snare_channel, bar_rows, set_volume(30));
    s.line(pad_channel, bar_rows + 12, 1, "E4", pad);
    s.volume(pad_channel, bar_rows + 12, set_volume(24));
    s.at(76, snare_channel).note = key_off_note;
    s.at(76, pad_channel).note = key_off_note;
    return s;
}

}  // namespace

std::vector<ImagePattern> closing_patterns()
{
    std::vector<ImagePattern> patterns;
    for (const Sheet& sheet : {breakdown(), build(), climax()})
        add_patterns(patterns, sheet);
    const Sheet last = ending();
    patterns.push_back(last.pattern(0, last.rows()));
    return patterns;
}

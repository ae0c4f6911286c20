// Intro, theme and variation: orders 0 to 9.
#include "tools/compose/parts.h"

namespace {

// Slow pads in A minor drifting to G, the theme's head on a bell with its
// echo, a choir and a noise riser. Speed 5: a row lasts five ticks here.
Sheet intro()
{
    Sheet s(pattern_rows);
    s.line(0, 0, 16, "A3 . . /B3", pad, 0x04);
    s.line(1, 0, 16, "C4 . . /D4", pad, 0x04);
    s.line(2, 0, 16, "E4 . . /G4", pad, 0x04);
    for (int channel = 0; channel < 3; ++channel) {
        s.volume(channel, 0, set_volume(30));
        glide(s, channel, 48, 2);
    }
    // Every pass starts here, so speed and tempo are set again.
    s.effect(0, 0, effect_speed_or_tempo, 5);
    s.effect(1, 0, effect_speed_or_tempo, 129);

    s.line(bass_channel, 0, 16, "A2 . /F2 /G2", triangle, 0x10);
    s.line(lead_channel, 0, 2, ". . E5 . A5 . C6 . . B5 . A5 . G5 A5 . . . C6 . A5 . F5 . . G5 . A5 . B5 . D6", bell);
    echo(s, {lead_channel, echo_channel, 0, 63, 3, bell, 18, 0x50, false});

    s.line(chord_channel, 16, 32, "A4 /B4", choir, 0x04);
    s.volume(chord_channel, 16, set_volume(26));
    glide(s, chord_channel, 48, 1);

    // The riser: dark noise climbing a semitone a row while it swells.
    s.line(pad_channel, 40, 1, "C3", noise);
    s.volume(pad_channel, 40, set_volume(0));
    sustain_effect(s, pad_channel, 40, 24, effect_portamento_up, 0x04);
    for (int row = 42; row < 64; row += 2)
        s.volume(pad_channel, row, volume_up(1));
    return s;
}

// The groove comes in: Am, G. Speed 3 from here on.
Sheet groove()
{
    Sheet s(pattern_rows);
    drum_bar(s, kick_channel, 0, "x...x...x...x...x...x...x...x.x.", kick);
    s.effect(kick_channel, 0, effect_speed_or_tempo, 3);
    drum_bar(s, snare_channel, 32, "....x.....-.x.xx", snare);
    drum_bar(s, hat_channel, 0, "..x...x...x...x...x...x...x.x.xx", hihat);
    s.line(bass_channel, 0, 2, "A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . G1 . G2 . G1 . G2 . G1 . G2 . G1 . G2 .", bass);
    s.line(chord_channel, 0, 32, "A3 G3", minor_chord);
    s.at(32, chord_channel).instrument = major_chord;
    s.volume(chord_channel, 0, set_volume(20));
    s.volume(chord_channel, 32, set_volume(30));
    s.line(pad_channel, 0, 32, "E4 /D4", pad, 0x08);
    glide(s, pad_channel, 32, 1);
    crash(s, echo_channel, 0);
    s.line(lead_channel, 56, 2, "A4 ~B4 ~C5 ~D5", pulse);
    return s;
}

}  // namespace

const char* const theme_melody[8] = {
    "E5 . ~A5 . C6 . . ~B5 . ~A5 . ~G5 ~A5 . . .",  // Am
    "C6 . . . ~A5 . ~F5 . G5 . ~A5 . C6 . ~D6 .",   // F
    "E6 . . . ~D6 . ~C6 . G5 . . . E5 . ~G5 .",     // C
    "/D6 . . . . . B5 . ~G5 . . . A5 . ~B5 .",      // G
    "E5 . ~A5 . C6 . . ~B5 . ~A5 . ~G5 ~A5 . . .",  // Am
    "C6 . . . ~A5 . ~F5 . A5 . ~C6 . F6 . ~E6 .",   // F
    "D6 . . . ~C6 . ~B5 . G5 . . . B5 . ~D6 .",     // G
    "C6 . . ~B5 . . A5 . . . . . . . ^ .",          // Am
};

namespace {

// Eight bars of the tune on the pulse lead: Am F C G Am F G Am.
Sheet theme()
{
    Sheet s(4 * pattern_rows);
    const char* const kicks[8] = {"x.........x.....", "x.x.......x..x..", "x.........x.....", "x.x.......x.x...",
                                  "x.........x.....", "x.x.......x..x..", "x.........x.....", "x.........x.x.x."};
    for (int bar = 0; bar < 8; ++bar) {
        const int row = bar * bar_rows;
        drum_bar(s, kick_channel, row, kicks[bar], kick);
        drum_bar(s, snare_channel, row, bar == 3 ? "....x.......x.-x" : bar == 7 ? "....x...-.x.x-xx" : "....x.......x...",
                 snare);
        drum_bar(s, hat_channel, row, bar % 2 ? "o.x.o.xdo.x.o.x." : "o.x.o.x.o.x.o.x.", hihat);
        s.line(lead_channel, row, 2, theme_melody[bar], pulse);
    }
    s.line(bass_channel, 0, 2,
           "A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . F1 . F2 . F1 . F2 . F1 . F2 . F1 . F2 . "
           "C2 . C3 . C2 . C3 . C2 . C3 . C2 . C3 . G1 . G2 . G1 . G2 . G1 . G2 . B1 . D2 . "
           "A1 . A2 . A1 . A2 . A1 . A2 . A1 . A2 . F1 . F2 . F1 . F2 . F1 . F2 . F1 . F2 . "
           "G1 . G2 . G1 . G2 . G1 . G2 . G1 . G2 . A1 . A2 . A1 . A2 . A1 . A2 . E2 . G2 .",
           bass);
    // The slide up to the fourth bar's D.
    s.at(3 * bar_rows, lead_channel).instrument = pulse;
    glide(s, lead_channel, 3 * bar_rows, 1);
    sustain_effect(s, lead_channel, 7 * bar_rows + 14, 14, effect_vibrato, 0x72);

    const Sound chords[8] = {minor_chord, major_chord, major_chord, major_chord,
                             minor_chord, major_chord, major_chord, minor_chord};
    s.line(chord_channel, 0, bar_rows, "A3 F3 C4 G3 A3 F3 G3 A3", minor_chord);
    for (int bar = 0; bar < 8; ++bar)
        s.at(bar * bar_rows, chord_channel).instrument = chords[bar];

    s.line(pad_channel, 0, bar_rows, "/C4 . /E4 /D4 /C4 . /B3 /C4", pad, 0x0C);
    for (int bar : {0, 2, 3, 4, 6, 7})
        glide(s, pad_channel, bar * bar_rows, 2);

    crash(s, echo_channel, 0);
    echo(s, {lead_channel, echo_channel, 4 * bar_rows, 8 * bar_rows - 1, 6, pulse, 18, 0x30, true});
    return s;
}

const char* const variation_melody[8] = {
    ". . A5 ~C6 . . F6 . ~E6 . ~C6 . . . A5 .",          // F
    "D6 . ~B5 . . . G5 . ~A5 . ~B5 . D6 . . .",          // G
    "E6 . . . ~D6 . ~B5 . G5 . ~B5 . E6 . ~G6 .",        // Em
    "E6 . . . . . C6 . A5 . . . . . ^ .",                // Am
    ". . A5 ~C6 . . F6 . ~E6 . ~C6 . . . A5 .",          // F
    "D6 . ~B5 . . . G5 . ~A5 . ~B5 . D6 . . .",          // G
    "E6 . ~D6 . ~B5 . G#5 . . . ~B5 . ~D6 . /E6 .",      // E
    ". . . . . . . . . . . . . . ^ .",                   // E, held
};

// The tune turned round on the saw lead with its echo, square arpeggios and
// the choir: F G Em Am F G E E.
Sheet variation()
{
    Sheet s(4 * pattern_rows);
    for (int bar = 0; bar < 8; ++bar) {
        const int row = bar * bar_rows;
        drum_bar(s, kick_channel, row, bar == 6 || bar == 7 ? "x...x...x...x..." : bar % 2 ? "x.x.......x..x.." : "x.........x.....",
                 kick);
        drum_bar(s, snare_channel, row, bar == 7 ? "....x...x.x.xxxx" : "....x..-....x.-.", snare);
        drum_bar(s, hat_channel, row, bar % 4 == 2 ? "o-x-o-x-o-x-o-x-" : "o.x.o.x.o.x.o.x.", hihat);
        s.line(lead_channel, row, 2, variation_melody[bar], saw);
    }
    s.line(bass_channel, 0, 2,
           "F1 . . F2 . . F1 . . F2 . . F1 . F2 . G1 . . G2 . . G1 . . G2 . . G1 . G2 . "
           "E1 . . E2 . . E1 . . E2 . . E1 . E2 . A1 . . A2 . . A1 . . A2 . . A1 . A2 . "
           "F1 . . F2 . . F1 . . F2 . . F1 . F2 . G1 . . G2 . . G1 . . G2 . . G1 . G2 . "
           "E1 . . E2 . . E1 . . E2 . . E1 . E2 . E1 . E2 . E1 . E2 . E1 E1 E2 E2 E1 E1 E2 E2",
           bass);
    // The last E rings with vibrato, then fades as the vibrato goes on.
    sustain_effect(s, lead_channel, 7 * bar_rows - 2, 12, effect_vibrato, 0x83);
    sustain_effect(s, lead_channel, 7 * bar_rows + 10, 18, effect_vibrato_volume_slide, 0x01);

    const char* const arps = "F4 . G4 . E4 . A4 . F4 . G4 . E4 . E4 .";
    const uint8_t kinds[8] = {major_arpeggio, major_arpeggio, minor_arpeggio, minor_arpeggio,
                              major_arpeggio, major_arpeggio, major_arpeggio, major_arpeggio};
    s.line(chord_channel, 0, bar_rows / 2, arps, square);
    for (int bar = 0; bar < 8; ++bar) {
        s.at(bar * bar_rows + bar_rows / 2, chord_channel) = s.at(bar * bar_rows, chord_channel);
        arpeggiate(s, chord_channel, bar * bar_rows, bar_rows, kinds[bar]);
    }
    for (int half = 0; half < 16; ++half)
        s.volume(chord_channel, half * bar_rows / 2, set_volume(half % 2 ? 18 : 26));

    s.line(pad_channel, 0, bar_rows, "A4 /B4 /G4 /A4 /A4 /B4 /G#4 .", choir, 0x08);
    s.at(8 * bar_rows - 8, pad_channel).note = key_off_note;
    s.volume(pad_channel, 0, set_volume(30));
    for (int bar = 1; bar < 7; ++bar)
        glide(s, pad_channel, bar * bar_rows, 2);

    echo(s, {lead_channel, echo_channel, 0, 8 * bar_rows - 1, 6, pulse, 16, 0x30, true});
    return s;
}

}  // namespace

std::vector<ImagePattern> opening_patterns()
{
    std::vector<ImagePattern> patterns;
    for (const Sheet& sheet : {intro(), groove(), theme(), variation()})
        add_patterns(patterns, sheet);
    return patterns;
}

// The effect column of a pattern cell: effect numbers 0..35 stand for the
// letters 0-9 and A-Z that trackers show; higher numbers do nothing.
#pragma once

#include <cstdint>

inline constexpr int effect_count = 36;

enum EffectNumber : uint8_t {
    effect_arpeggio = 0,                      // 0xy
    effect_portamento_up = 1,                 // 1xx
    effect_portamento_down = 2,               // 2xx
    effect_tone_portamento = 3,               // 3xx
    effect_vibrato = 4,                       // 4xy
    effect_tone_portamento_volume_slide = 5,  // 5xy
    effect_vibrato_volume_slide = 6,          // 6xy
    effect_tremolo = 7,                       // 7xy
    effect_set_panning = 8,                   // 8xx
    effect_sample_offset = 9,                 // 9xx
    effect_volume_slide = 10,                 // Axy
    effect_position_jump = 11,                // Bxx
    effect_set_volume = 12,                   // Cxx
    effect_pattern_break = 13,                // Dxx
    effect_extended = 14,                     // Exy, by x below
    effect_speed_or_tempo = 15,               // Fxx: below 32 a speed, from 32 a tempo
    effect_set_global_volume = 16,            // Gxx
    effect_global_volume_slide = 17,          // Hxy
    effect_key_off = 20,                      // Kxx
    effect_envelope_position = 21,            // Lxx
    effect_panning_slide = 25,                // Pxy
    effect_multi_retrigger = 27,              // Rxy
    effect_tremor = 29,                       // Txy
    effect_extra_fine_portamento = 33,        // Xxy
};

// The commands of Exy, by x.
enum ExtendedEffect : uint8_t {
    extended_fine_portamento_up = 0x1,
    extended_fine_portamento_down = 0x2,
    extended_glissando = 0x3,
    extended_vibrato_control = 0x4,
    extended_finetune = 0x5,
    extended_pattern_loop = 0x6,
    extended_tremolo_control = 0x7,
    extended_panning = 0x8,
    extended_retrigger = 0x9,
    extended_fine_volume_up = 0xA,
    extended_fine_volume_down = 0xB,
    extended_note_cut = 0xC,
    extended_note_delay = 0xD,
    extended_pattern_delay = 0xE,
};

// The letter trackers show for an effect number; '?' past Z.
inline char effect_letter(uint8_t effect)
{
    if (effect < 10)
        return static_cast<char>('0' + effect);
    return effect < effect_count ? static_cast<char>('A' + (effect - 10)) : '?';
}

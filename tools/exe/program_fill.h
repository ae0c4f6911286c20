// A player built without a song, filled: the payload (song/song_image.h) goes
// into the section of the player's own that holds it, `.song`, the last in
// memory and in the file, which grows to hold it; the headers that tell the
// system the program's sizes are made to match.
#pragma once

#include <cstdint>
#include <vector>

// The 32-bit Windows player (PE32) with the payload in place. Throws an
// InputFault with an offset in `program` where it is no player built without
// a song: its `.song` section not last, not holding the empty payload, or the
// file going on past it.
std::vector<uint8_t> fill_pe_player(const std::vector<uint8_t>& program, const std::vector<uint8_t>& payload);

// The 64-bit Linux player (ELF64) with the payload in place: `.song` is the
// last loaded segment, whose sizes and those of the section grow; the sections
// after it in the file (names, symbols) and the section headers move on.
std::vector<uint8_t> fill_elf_player(const std::vector<uint8_t>& program, const std::vector<uint8_t>& payload);

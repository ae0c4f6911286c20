// The file a player is built from without a compiler (docs/player-stub.md):
// a player linked ahead of time without a song, and the loader that unpacks
// a packed program of its system, which songtool exe puts together around a
// song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class StubSystem : uint8_t { windows = 1, linux = 2 };

struct PlayerStub {
    StubSystem system = StubSystem::windows;
    std::vector<uint8_t> player;  // stripped, its `.song` section holding the empty payload
    std::vector<uint8_t> loader;  // exepack's stub for the system
};

inline constexpr std::size_t stub_header_bytes = 20;

// The stub's file name, as the build writes it and songtool looks for it.
const char* stub_file_name(StubSystem system);
// "32-bit Windows", "64-bit Linux".
const char* stub_system_name(StubSystem system);

std::vector<uint8_t> stub_file(const PlayerStub& stub);

// The stub in a file's bytes, checked whole (its checksum, its player and its
// loader): throws an InputFault with an offset in `file`.
PlayerStub read_stub_file(const std::vector<uint8_t>& file);

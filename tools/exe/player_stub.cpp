/*
 * Writes and reads the stub file: a 20-byte header (magic, version, system, two zero bytes, player
 * size, loader size, CRC-32) followed by the player's bytes and then the loader's. Reading checks
 * each header field, rejects anything after the loader and verifies the checksum. It then fills
 * the player with the empty payload and parses both the player and the loader as songtool exe
 * would. A fault in either part is reported at its offset in the stub file.
 */
#include "tools/exe/player_stub.h"

#include <array>

#include "song/byte_reader.h"
#include "tools/exe/program_fill.h"
#include "tools/exe/song_payload.h"
#include "tools/exepack/elf_pack.h"
#include "tools/exepack/pe_pack.h"
#include "tools/image/byte_writer.h"

namespace {

constexpr uint8_t stub_magic[4] = {'M', 'G', 'S', 'T'};
constexpr uint8_t stub_version = 1;

// CRC-32 (the polynomial of zip and PNG) of the stub's parts: a stub that was
// cut or changed on its way is told apart from one that was built so.
uint32_t crc32(const uint8_t* bytes, std::size_t size, uint32_t crc = 0)
{
    // The table is built once, on the first call. The result chains, so passing one part's CRC as
    // the start value for the next gives the CRC of both parts together.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = value & 1 ? 0xedb88320u ^ (value >> 1) : value >> 1;
            entries[i] = value;
        }
        return entries;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Runs a check of one part of the stub, moving its fault's offset to the
// part's place in the file.
template <typename Check>
void check_part(std::size_t part_offset, const char* part, Check&& check)
{
    try {
        check();
    } catch (InputFault& fault) {
        // Only InputFault is caught here; any other exception passes through unchanged.
        throw InputFault{part_offset + fault.offset, std::string(part) + ": " + fault.message};
    }
}

}  // namespace

const char* stub_file_name(StubSystem system)
{
    return system == StubSystem::windows ? "marigaunt-windows.stub" : "marigaunt-linux.stub";
}

const char* stub_system_name(StubSystem system)
{
    return system == StubSystem::windows ? "32-bit Windows" : "64-bit Linux";
}

std::vector<uint8_t> stub_file(const PlayerStub& stub)
{
    std::vector<uint8_t> file(stub_magic, stub_magic + sizeof stub_magic);
    file.push_back(stub_version);
    file.push_back(static_cast<uint8_t>(stub.system));
    // Two reserved bytes, written as zero; read_stub_file does not look at them.
    put_u16(file, 0);
    put_u32(file, static_cast<uint32_t>(stub.player.size()));
    put_u32(file, static_cast<uint32_t>(stub.loader.size()));
    // The player's CRC seeds the loader's, which equals a single CRC over both parts in file
    // order, as read_stub_file computes it.
    const uint32_t crc = crc32(stub.loader.data(), stub.loader.size(), crc32(stub.player.data(), stub.player.size()));
    put_u32(file, crc);
    file.insert(file.end(), stub.player.begin(), stub.player.end());
    file.insert(file.end(), stub.loader.begin(), stub.loader.end());
    return file;
}

PlayerStub read_stub_file(const std::vector<uint8_t>& file)
{
    const ByteReader in(file.data(), file.size(), "stub");
    // Tested before the header length, so any file that does not start with the magic, including
    // short ones, gets this message.
    if (file.size() < sizeof stub_magic || !std::equal(stub_magic, stub_magic + 4, file.begin()))
        ByteReader::fail(0, "not a player stub (it does not begin with MGST)");
    in.need(0, stub_header_bytes, "the stub's header");
    if (in.u8(4) != stub_version)
        ByteReader::fail(4, "stub version " + std::to_string(in.u8(4)) + " is not the one this songtool reads (" +
                                std::to_string(stub_version) + ")");
    PlayerStub stub;
    const uint8_t system = in.u8(5);
    if (system != uint8_t(StubSystem::windows) && system != uint8_t(StubSystem::linux))
        ByteReader::fail(5, "the stub is for no system this songtool knows (" + std::to_string(system) + ")");
    stub.system = static_cast<StubSystem>(system);
    const std::size_t player_size = in.u32(8), loader_size = in.u32(12);
    in.need(stub_header_bytes, player_size, "the stub's player");
    in.need(stub_header_bytes + player_size, loader_size, "the stub's loader");
    const std::size_t end = stub_header_bytes + player_size + loader_size;
    // Trailing bytes are rejected rather than ignored.
    if (end != file.size())
        ByteReader::fail(end, "the stub has " + std::to_string(file.size() - end) + " bytes after its loader");
    if (crc32(file.data() + stub_header_bytes, player_size + loader_size) != in.u32(16))
        ByteReader::fail(16, "the stub is damaged: its checksum does not match its bytes");
    // The player lies between the header and the loader, whose bytes end the file.
    stub.player.assign(file.begin() + stub_header_bytes, file.begin() + static_cast<std::ptrdiff_t>(end - loader_size));
    stub.loader.assign(file.end() - static_cast<std::ptrdiff_t>(loader_size), file.end());

    // A stub that passes here makes a program for any song.
    const std::vector<uint8_t> payload = empty_song_payload();
    if (stub.system == StubSystem::windows) {
        // The filled player must pass the same PE checks as a program built around a song.
        check_part(stub_header_bytes, "the stub's player", [&] { check_pe_program(read_pe(fill_pe_player(stub.player, payload), "player")); });
        check_part(stub_header_bytes + player_size, "the stub's loader", [&] { read_pe_stub(stub.loader); });
    } else {
        // The ELF player is likewise checked after filling.
        check_part(stub_header_bytes, "the stub's player", [&] { check_elf_program(fill_elf_player(stub.player, payload)); });
        check_part(stub_header_bytes + player_size, "the stub's loader", [&] { read_elf_stub(stub.loader); });
    }
    return stub;
}

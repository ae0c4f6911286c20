/*
 * Puts a song payload into a 64-bit Linux player that was linked without a song. The headers are
 * read through ByteReader, so any field outside the file throws with its offset. The `.song`
 * section must hold exactly the empty payload and be the whole of a loaded segment that ends every
 * other loaded segment, both in the file and in memory. The payload takes its place, and the bytes
 * after it move on by a 64-aligned shift. The segment sizes, section offsets and section header
 * offset are then rewritten to match.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "song/byte_reader.h"
#include "tools/exe/program_fill.h"
#include "tools/exe/song_payload.h"
#include "tools/image/byte_writer.h"

namespace {

// Offsets of the ELF64 fields read or rewritten.
constexpr std::size_t program_headers = 0x20;
constexpr std::size_t section_headers = 0x28;
constexpr std::size_t program_header_count = 0x38;
constexpr std::size_t section_header_count = 0x3c;
constexpr std::size_t section_names = 0x3e;
constexpr std::size_t program_header_bytes = 56;
constexpr std::size_t section_header_bytes = 64;
constexpr uint32_t loaded_segment = 1;
constexpr uint32_t no_bits = 8;  // a section that takes no room in the file

// Sections after `.song` in the file move by a multiple of this, which keeps
// their alignment.
constexpr uint64_t move_alignment = 64;

struct Segment {
    uint64_t offset, address, file_size, memory_size;
};

// 64-bit fields of the player, which is far below 4 GiB.
uint64_t u64(const ByteReader& in, std::size_t offset)
{
    // Throws when the high half is not zero and otherwise returns the low half, so every offset
    // and size used here fits in 32 bits.
    if (in.u32(offset + 4) != 0)
        ByteReader::fail(offset, "a 64-bit field beyond 4 GiB");
    return in.u32(offset);
}

void set_u64(std::vector<uint8_t>& bytes, std::size_t offset, uint64_t value)
{
    set_u32(&bytes[offset], static_cast<uint32_t>(value));
    set_u32(&bytes[offset + 4], static_cast<uint32_t>(value >> 32));
}

Segment segment_at(const ByteReader& in, std::size_t header)
{
    // These are the ELF64 program header fields p_offset, p_vaddr, p_filesz and p_memsz; callers
    // read the type at +0 themselves.
    return {u64(in, header + 8), u64(in, header + 16), u64(in, header + 32), u64(in, header + 40)};
}

std::string section_name(const ByteReader& in, std::size_t names_offset, std::size_t names_size, uint32_t name)
{
    std::string text;
    // Stops at the first zero byte or at the end of the table; a name index past the table gives
    // an empty name.
    for (std::size_t at = name; at < names_size && in.u8(names_offset + at); ++at)
        text += static_cast<char>(in.u8(names_offset + at));
    return text;
}

}  // namespace

std::vector<uint8_t> fill_elf_player(const std::vector<uint8_t>& program, const std::vector<uint8_t>& payload)
{
    const ByteReader in(program.data(), program.size(), "player");
    in.need(0, 64, "the ELF header");
    // The ident bytes require ELF64 little-endian, and e_machine 62 is x86-64.
    if (std::memcmp(program.data(), "\x7f" "ELF\x02\x01", 6) != 0 || in.u16(0x12) != 62)
        ByteReader::fail(0, "the player is not an x86-64 ELF64 program");
    const std::size_t phoff = u64(in, program_headers), shoff = u64(in, section_headers);
    const std::size_t phnum = in.u16(program_header_count), shnum = in.u16(section_header_count);
    in.need(phoff, phnum * program_header_bytes, "the program headers");
    in.need(shoff, shnum * section_header_bytes, "the section headers");
    const std::size_t names_index = in.u16(section_names);
    if (names_index >= shnum)
        ByteReader::fail(section_names, "the section names lie in no section");
    const std::size_t names_header = shoff + names_index * section_header_bytes;
    const std::size_t names_offset = u64(in, names_header + 24), names_size = u64(in, names_header + 32);
    in.need(names_offset, names_size, "the section names");

    std::size_t song_header = 0;
    for (std::size_t i = 0; i < shnum; ++i) {
        const std::size_t header = shoff + i * section_header_bytes;
        // The loop does not stop at a match, so if there are several `.song` sections the last one
        // is taken; zero means none was found, since offset 0 holds the ELF header.
        if (section_name(in, names_offset, names_size, in.u32(header)) == ".song")
            song_header = header;
    }
    if (!song_header)
        ByteReader::fail(shoff, "the player has no .song section, where its song goes");
    const uint64_t song_offset = u64(in, song_header + 24), song_size = u64(in, song_header + 32);
    const std::vector<uint8_t> empty = empty_song_payload();
    in.need(song_offset, song_size, "the .song section");
    // The size must equal the empty payload's size exactly, not merely start with it.
    if (song_size != empty.size() || !std::equal(empty.begin(), empty.end(), program.begin() + song_offset))
        ByteReader::fail(song_offset, "the player's .song section does not hold the empty payload");

    // .song must be a loaded segment of its own, the last in memory and in
    // the file, so that it can grow.
    std::size_t song_segment = 0;
    for (std::size_t i = 0; i < phnum; ++i) {
        const std::size_t header = phoff + i * program_header_bytes;
        if (in.u32(header) != loaded_segment)
            continue;
        const Segment segment = segment_at(in, header);
        // Both the file size and the memory size must equal the section's, so the segment holds
        // `.song` and nothing else; any other loaded segment that reaches past the section's start
        // fails.
        if (segment.offset == song_offset && segment.file_size == song_size && segment.memory_size == song_size)
            song_segment = header;
        else if (segment.offset + segment.file_size > song_offset)
            ByteReader::fail(header, "a loaded segment lies after the player's .song section in the file");
    }
    if (!song_segment)
        ByteReader::fail(song_header, "the player's .song section is not a loaded segment of its own");
    const uint64_t song_address = segment_at(in, song_segment).address;
    for (std::size_t i = 0; i < phnum; ++i) {
        const std::size_t header = phoff + i * program_header_bytes;
        if (in.u32(header) == loaded_segment && header != song_segment) {
            const Segment segment = segment_at(in, header);
            // Every other loaded segment must end at or below `.song`'s address, so the segment
            // can grow upwards without running into another.
            if (segment.address + segment.memory_size > song_address)
                ByteReader::fail(header, "a loaded segment lies after the player's .song section in memory");
        }
    }

    // What follows .song in the file moves on by `shift`.
    const uint64_t rest = song_offset + song_size;
    const uint64_t needed = song_offset + payload.size();
    // The shift is rounded up to a multiple of 64. With `.song` at 0x3000, 16 bytes long, and a
    // 1000-byte payload, `needed` exceeds `rest` by 984, so the shift is 1024. A payload that fits
    // gives a shift of 0.
    const uint64_t shift = needed > rest ? (needed - rest + move_alignment - 1) / move_alignment * move_alignment : 0;
    std::vector<uint8_t> filled(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(song_offset));
    filled.insert(filled.end(), payload.begin(), payload.end());
    // Zero-fills from the end of the payload up to where the following bytes now start.
    filled.resize(rest + shift);
    filled.insert(filled.end(), program.begin() + static_cast<std::ptrdiff_t>(rest), program.end());

    // Sets p_filesz and p_memsz of the `.song` segment to the payload's size.
    for (std::size_t field : {song_segment + 32, song_segment + 40})
        set_u64(filled, field, payload.size());
    const std::size_t new_shoff = shoff >= rest ? shoff + shift : shoff;
    for (std::size_t i = 0; i < shnum; ++i) {
        const std::size_t header = new_shoff + i * section_header_bytes;
        // Offsets and types are read from the unmoved original, while the rewrites go into the
        // copy at the headers' new place.
        const uint64_t offset = u64(in, shoff + i * section_header_bytes + 24);
        if (shoff + i * section_header_bytes == song_header)
            set_u64(filled, header + 32, payload.size());
        else if (offset >= rest && in.u32(shoff + i * section_header_bytes + 4) != no_bits)
            set_u64(filled, header + 24, offset + shift);
    }
    set_u64(filled, section_headers, new_shoff);
    return filled;
}

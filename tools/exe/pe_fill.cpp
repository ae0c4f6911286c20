/*
 * Puts a song payload into a 32-bit Windows player that was linked without a song. Its last
 * section must be `.song`, must begin with the empty payload and must end the file, and the player
 * must carry no symbol table. The payload replaces the section's data, padded to the file
 * alignment. The section sizes, SizeOfImage, SizeOfInitializedData and the checksum are then
 * rewritten.
 */
#include <algorithm>
#include <cstring>

#include "song/byte_reader.h"
#include "tools/exe/program_fill.h"
#include "tools/exe/song_payload.h"
#include "tools/exepack/pe_image.h"
#include "tools/image/byte_writer.h"

namespace {

constexpr std::size_t coff_symbol_table = 8;  // offsets in the COFF header, after "PE\0\0"
constexpr std::size_t coff_optional_size = 16;
constexpr std::size_t section_virtual_size = 8;  // offsets in a section header
constexpr std::size_t section_raw_size = 16;

uint32_t align(uint64_t value, uint32_t alignment)
{
    // Rounds up to a multiple of the alignment; for example, align(1000, 512) is 1024.
    return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

}  // namespace

std::vector<uint8_t> fill_pe_player(const std::vector<uint8_t>& program, const std::vector<uint8_t>& payload)
{
    const PeImage image = read_pe(program, "player");
    const ByteReader in(program.data(), program.size(), "player");
    const std::size_t coff = image.header_offset + 4;
    if (image.sections.empty())
        ByteReader::fail(coff + 2, "the player has no sections");
    const PeSection& song = image.sections.back();
    // Section headers follow the 20-byte COFF header and the optional header, whose size is stored
    // at coff+16; `.song` is the last of them.
    const std::size_t header =
        coff + 20 + in.u16(coff + coff_optional_size) + (image.sections.size() - 1) * pe_section_header_bytes;
    // Names shorter than eight bytes are zero-padded in the header, so the rest of this array is
    // zero as well.
    static constexpr uint8_t song_name[8] = {'.', 's', 'o', 'n', 'g'};
    if (std::memcmp(song.name.data(), song_name, 8) != 0)
        ByteReader::fail(header, "the player's last section is not .song, where its song goes");
    const std::vector<uint8_t> empty = empty_song_payload();
    if (song.file_size < empty.size() ||
        !std::equal(empty.begin(), empty.end(), program.begin() + song.file_offset))
        ByteReader::fail(song.file_offset, "the player's .song section does not hold the empty payload");
    if (in.u32(coff + coff_symbol_table) != 0)
        ByteReader::fail(coff + coff_symbol_table, "the player has a symbol table: it is not stripped");
    const uint32_t raw_size = in.u32(header + section_raw_size);
    // Nothing may follow the section's raw data, so the file can be cut there and grown again.
    if (uint64_t{song.file_offset} + raw_size != program.size())
        ByteReader::fail(song.file_offset, "the player's file goes on past its .song section");

    const uint32_t file_alignment = in.u32(image.field_offset(pe_field::file_alignment));
    const uint32_t section_alignment = in.u32(image.field_offset(pe_field::section_alignment));
    const uint32_t new_raw_size = align(payload.size(), file_alignment);
    const uint64_t end = uint64_t{song.rva} + payload.size();
    if (end > largest_pe_image)
        ByteReader::fail(song.file_offset, "the song makes the player larger than " +
                                               std::to_string(largest_pe_image) + " bytes");

    std::vector<uint8_t> filled(program.begin(), program.begin() + song.file_offset);
    filled.insert(filled.end(), payload.begin(), payload.end());
    filled.resize(song.file_offset + std::size_t{new_raw_size});
    set_u32(&filled[header + section_virtual_size], static_cast<uint32_t>(payload.size()));
    set_u32(&filled[header + section_raw_size], new_raw_size);
    // Rounds the section's new end up: rva 0x5000 plus 3000 bytes ends at 0x5BB8, which becomes
    // 0x6000 with 0x1000 alignment.
    set_u32(&filled[image.field_offset(pe_field::size_of_image)], align(end, section_alignment));
    const std::size_t initialized = image.field_offset(pe_field::size_of_initialized_data);
    // Only the section's share of initialized data changes, by the new raw size minus the old one.
    set_u32(&filled[initialized], in.u32(initialized) - raw_size + new_raw_size);
    const std::size_t checksum = image.field_offset(pe_field::checksum);
    // Set last, so that it is computed over every other field after it has been rewritten.
    set_u32(&filled[checksum], pe_checksum(filled, checksum));
    return filled;
}

// exepack on the players: the packed program beside the original, the headers
// of what it writes as other tools read them, and the programs it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wave_out.h"
#include "tests/app/expected_banner.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tools/exepack/call_filter.h"
#include "tools/exepack/pe_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 32-bit Windows player and stub as make windows builds them.
const std::string windows_bin = SOURCE_DIR "/build-win32/bin";

ProgramResult exepack(const std::string& in, const std::string& out, const std::string& stub = EXEPACK_STUB_PATH)
{
    return run_program(EXEPACK_PATH, {"--stub", stub, in, out}, "");
}

void put16(Bytes& bytes, std::size_t offset, uint16_t value)
{
    std::memcpy(&bytes[offset], &value, 2);
}

void put32(Bytes& bytes, std::size_t offset, uint32_t value)
{
    std::memcpy(&bytes[offset], &value, 4);
}

void put64(Bytes& bytes, std::size_t offset, uint64_t value)
{
    std::memcpy(&bytes[offset], &value, 8);
}

uint32_t get32(const Bytes& bytes, std::size_t offset)
{
    uint32_t value;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
}

// The smallest PE32 program of one section, linked at a fixed address: its
// PE header at 64, optional header at 88, data directories at 184, section
// header at 312.
Bytes small_pe()
{
    Bytes pe(0x400);
    put16(pe, 0, 0x5a4d);
    put32(pe, 0x3c, 64);
    put32(pe, 64, 0x4550);
    put16(pe, 68, 0x14c);
    put16(pe, 70, 1);
    put16(pe, 84, pe_optional_header_bytes);
    put16(pe, 86, 0x0103);  // relocations stripped, executable, 32-bit
    put16(pe, 88, 0x10b);
    put32(pe, 88 + pe_field::entry_point, 0x1000);
    put32(pe, 88 + pe_field::image_base, 0x400000);
    put32(pe, 88 + pe_field::section_alignment, 0x1000);
    put32(pe, 88 + pe_field::file_alignment, 0x200);
    put32(pe, 88 + pe_field::size_of_image, 0x2000);
    put32(pe, 88 + pe_field::size_of_headers, 0x200);
    put16(pe, 88 + 68, 3);  // a console program
    put32(pe, 88 + pe_field::directory_count, directory_kinds);
    std::memcpy(&pe[312], ".text", 5);
    put32(pe, 320, 1);
    put32(pe, 324, 0x1000);
    put32(pe, 328, 0x200);
    put32(pe, 332, 0x200);
    pe[0x200] = 0xc3;
    return pe;
}

// An ELF64 x86-64 program of one loaded segment, its headers, with an
// interpreter no system has: it packs, but does not run.
Bytes elf_without_interpreter()
{
    const char interpreter[] = "/nonexistent/ld.so";
    Bytes elf(64 + 2 * 56 + sizeof interpreter);
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(elf.data(), ident, sizeof ident);
    put16(elf, 16, 2);
    put16(elf, 18, 62);
    put32(elf, 20, 1);
    put64(elf, 24, 0x400000);
    put64(elf, 32, 64);
    put16(elf, 52, 64);
    put16(elf, 54, 56);
    put16(elf, 56, 2);
    put32(elf, 64, 3);  // the interpreter
    put32(elf, 68, 4);
    put64(elf, 64 + 8, 176);
    put64(elf, 64 + 32, sizeof interpreter);
    put64(elf, 64 + 40, sizeof interpreter);
    put32(elf, 120, 1);  // loaded: the whole file
    put32(elf, 124, 5);
    put64(elf, 120 + 16, 0x400000);
    put64(elf, 120 + 32, elf.size());
    put64(elf, 120 + 40, elf.size());
    put64(elf, 120 + 48, 0x1000);
    std::memcpy(&elf[176], interpreter, sizeof interpreter);
    return elf;
}

std::size_t loaded_segments(const Bytes& elf)
{
    std::size_t count = 0;
    for (uint32_t i = 0; i < (get32(elf, 56) & 0xffff); ++i)
        count += get32(elf, get32(elf, 32) + 56 * i) == 1;
    return count;
}

std::string command_output(const std::string& program, const std::vector<std::string>& args)
{
    const ProgramResult result = run_program(program, args, "");
    EXPECT_EQ(result.exit_status, 0) << program << ": " << result.err;
    return result.out;
}

// The size and address objdump -h gives for the section `name`; empty when
// it lists no such section.
std::vector<uint32_t> section_size_and_address(const std::string& headers, const std::string& name)
{
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, found, size, address;
        if (fields >> index >> found >> size >> address && found == name)
            return {static_cast<uint32_t>(std::stoul(size, nullptr, 16)),
                    static_cast<uint32_t>(std::stoul(address, nullptr, 16))};
    }
    return {};
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

}  // namespace

// Through the stub and its memory file the player gets the same arguments and
// environment (the silent clock's settings), prints the same bytes and ends
// with the same status.
TEST(Exepack, PackedLinuxPlayerBehavesAsTheOriginal)
{
    // Stripped, as make player ships it.
    const TempFolder folder;
    const std::string stripped = folder.file("stripped");
    command_output("/usr/bin/strip", {"-o", stripped, MARIGAUNT_PATH});
    const std::string packed = folder.file("marigaunt");
    const ProgramResult packing = exepack(stripped, packed);
    ASSERT_EQ(packing.exit_status, 0) << packing.err;
    EXPECT_EQ(packing.out + packing.err, "");
    EXPECT_NE(std::filesystem::status(packed).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);

    NoSoundDevice no_device;
    const ProgramResult original = run_program(MARIGAUNT_PATH, {"--help"}, "ab\x1b");
    const ProgramResult unpacked = run_program(packed, {"--help"}, "ab\x1b");
    EXPECT_EQ(unpacked.out, expected_banner);
    EXPECT_EQ(unpacked.out, original.out);
    EXPECT_EQ(unpacked.err, original.err);
    EXPECT_NE(unpacked.err.find("marigaunt: no audio device could be opened"), std::string::npos) << unpacked.err;
    EXPECT_EQ(unpacked.exit_status, static_cast<int>(wave_no_device));
    EXPECT_EQ(unpacked.exit_status, original.exit_status);

    // One segment, read and execute, holding stub and packed program; no
    // interpreter: the stub is static.
    const std::string segments = command_output("/usr/bin/readelf", {"-lW", packed});
    EXPECT_NE(segments.find("There are 2 program headers"), std::string::npos) << segments;
    EXPECT_NE(segments.find(" R E 0x1000"), std::string::npos) << segments;
    EXPECT_NE(segments.find("GNU_STACK"), std::string::npos) << segments;
    EXPECT_EQ(segments.find("INTERP"), std::string::npos) << segments;
}

// When the unpacked program cannot be executed, the stub says so in one line
// and ends with the status a shell gives a program it could not start.
TEST(Exepack, StubThatCannotStartTheProgramSaysSo)
{
    const TempFolder folder;
    const std::string packed = folder.file("broken");
    ASSERT_EQ(exepack(folder.write("broken.elf", elf_without_interpreter()), packed).exit_status, 0);
    const ProgramResult run = run_program(packed, {}, "");
    EXPECT_EQ(run.exit_status, 127);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, packed + ": the packed program could not be started\n");
}

// A program exepack cannot pack, or a stub it cannot use, is named in one line
// with the offset and what is wrong, and nothing is written.
TEST(Exepack, RefusesWhatItCannotPack)
{
    const Bytes stub = read_bytes(EXEPACK_STUB_PATH);
    ASSERT_FALSE(stub.empty());
    const Bytes player = read_bytes(MARIGAUNT_PATH);
    const auto changed = [](Bytes bytes, const std::function<void(Bytes&)>& change) {
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes program;
        std::string line;  // after "PATH: ", PATH the program's or, with `stub`, the stub's
        Bytes stub{};      // empty: the built stub
    };
    const std::string moved = "offset 224: the program can be moved (it has base relocations or is dynamic-base): "
                              "exepack packs only a program linked at a fixed address (--disable-dynamicbase "
                              "--disable-reloc-section)";
    const Case cases[] = {
        {"not a program", {'h', 'e', 'l', 'l', 'o'},
         "offset 0: not a program exepack packs (it begins with neither MZ nor \\x7fELF)"},
        {"truncated ELF header", Bytes(player.begin(), player.begin() + 40),
         "offset 0: the program ends inside the ELF header (64 bytes needed, 40 left)"},
        {"ELF of another machine", changed(player, [](Bytes& b) { put16(b, 18, 183); }),
         "offset 18: the machine is not x86-64"},
        {"ELF cut inside its program headers", changed(elf_without_interpreter(), [](Bytes& b) { b.resize(150); }),
         "offset 64: the program ends inside the program headers (112 bytes needed, 86 left)"},
        {"ELF segment past the end", changed(elf_without_interpreter(), [](Bytes& b) { put64(b, 120 + 32, 4096); }),
         "offset 0: the program ends inside segment 1 (4096 bytes needed, 195 left)"},
        {"truncated PE header", changed(small_pe(), [](Bytes& b) { b.resize(80); }),
         "offset 64: the program ends inside the PE header (24 bytes needed, 16 left)"},
        {"PE of another machine", changed(small_pe(), [](Bytes& b) { put16(b, 68, 0x8664); }),
         "offset 68: the machine is not i386"},
        {"PE with base relocations", changed(small_pe(), [](Bytes& b) { put32(b, 224, 0x1000), put32(b, 228, 12); }),
         moved},
        {"PE without relocations stripped", changed(small_pe(), [](Bytes& b) { put16(b, 86, 0x0102); }), moved},
        {"PE of dynamic base",
         changed(small_pe(), [](Bytes& b) { put16(b, 88 + pe_field::dll_characteristics, 0x40); }), moved},
        {"PE with resources", changed(small_pe(), [](Bytes& b) { put32(b, 200, 0x1000), put32(b, 204, 16); }),
         "offset 200: the program has a resource directory, which must stay unpacked for the system"},
        {"PE section past the image", changed(small_pe(), [](Bytes& b) { put32(b, 320, 0x1001); }),
         "offset 320: section 0 ends past the image's size"},
        {"PE image of 2 GiB", changed(small_pe(), [](Bytes& b) { put32(b, 88 + pe_field::size_of_image, 1u << 31); }),
         "offset 144: an image of 2147483648 bytes, more than the 1073741824 exepack packs"},
        {"stub cut short", player, "offset 0: the stub ends inside the ELF header (64 bytes needed, 40 left)",
         Bytes(stub.begin(), stub.begin() + 40)},
        {"stub of several segments", player,
         "offset 56: the stub has " + std::to_string(loaded_segments(player)) + " loaded segments, not one", player},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::string in = folder.write("program", c.program);
        const std::string stub_path = c.stub.empty() ? EXEPACK_STUB_PATH : folder.write("stub", c.stub);
        const ProgramResult result = exepack(in, folder.file("packed"), stub_path);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, (c.stub.empty() ? in : stub_path) + ": " + c.line + "\n");
        EXPECT_EQ(folder.names().size(), c.stub.empty() ? 1u : 2u) << "exepack left a file behind";
    }
}

// The 32-bit Windows player as make windows builds it, packed: the player's
// sections become one without bytes over the same addresses, then the stub's;
// KERNEL32 alone is imported; the image base stays; the checksum is the one
// the system's image helper computes, as the linker's is. Packing it twice
// gives the same file.
TEST(Exepack, PackedWindowsPlayerHasTheLayoutItShould)
{
    const std::string player = windows_bin + "/marigaunt-unpacked.exe";
    const std::string stub = windows_bin + "/exepack_stub.exe";
    if (!std::filesystem::exists(player) || !std::filesystem::exists(stub))
        GTEST_SKIP() << "the 32-bit Windows player is not built (make windows builds it in build-win32)";
    const TempFolder folder;
    const std::string packed = folder.file("marigaunt.exe");
    const ProgramResult packing = exepack(player, packed, stub);
    ASSERT_EQ(packing.exit_status, 0) << packing.err;
    const Bytes before = read_bytes(player);
    const Bytes after = read_bytes(packed);
    EXPECT_EQ(after.size() % 512, 0u);
    ASSERT_EQ(exepack(player, folder.file("again.exe"), stub).exit_status, 0);
    EXPECT_EQ(read_bytes(folder.file("again.exe")), after);

    const PeImage original = read_pe(before, "program");
    const PeImage result = read_pe(after, "program");
    const std::size_t checksum = original.field_offset(pe_field::checksum);
    EXPECT_EQ(pe_checksum(before, checksum), get32(before, checksum)) << "the linker's checksum";
    EXPECT_EQ(pe_checksum(after, checksum), get32(after, checksum));

    const std::string headers = command_output("/usr/bin/objdump", {"-h", packed});
    const uint32_t first = original.sections.front().rva;
    EXPECT_EQ(section_size_and_address(headers, ".program"),
              (std::vector<uint32_t>{original.size_of_image - first, original.image_base + first}))
        << headers;
    const std::vector<uint32_t> stub_section = section_size_and_address(headers, ".stub");
    ASSERT_EQ(stub_section.size(), 2u) << headers;
    EXPECT_EQ(stub_section[1], original.image_base + original.size_of_image);
    EXPECT_EQ(count(headers, "2**"), 2u) << headers;

    const std::string details = command_output("/usr/bin/objdump", {"-p", packed});
    EXPECT_NE(details.find("ImageBase\t\t00400000"), std::string::npos) << details;
    EXPECT_EQ(count(details, "DLL Name:"), 1u) << details;
    EXPECT_NE(details.find("DLL Name: KERNEL32.dll"), std::string::npos) << details;
    EXPECT_NE(details.find("LoadLibraryA"), std::string::npos);
    EXPECT_NE(details.find("GetProcAddress"), std::string::npos);
    // The player starts without the C runtime's start-up and has no TLS; the
    // packed program has a TLS directory exactly where the linked one has.
    EXPECT_EQ(result.directories[tls_directory].size != 0, original.directories[tls_directory].size != 0);
    EXPECT_EQ(result.directories[relocation_directory].size, 0u);
}

// The call filter gives every byte back: operands at each edge of its map,
// calls back to back, a call cut by the end, and bytes of no code at all;
// and it makes two calls of one target alike.
TEST(CallFilter, GivesEveryByteBackAndMakesCallsOfOneTargetAlike)
{
    Bytes code;
    const auto call = [&](int32_t operand_from_at) {
        const int32_t at = static_cast<int32_t>(code.size()) + 1;
        code.push_back(0xe8);
        code.resize(code.size() + 4);
        std::memcpy(&code[code.size() - 4], &operand_from_at, 4);
        return at;
    };
    for (int32_t edge = 0; edge < 10; ++edge) {
        const int32_t at = static_cast<int32_t>(code.size()) + 1;
        const int32_t operands[] = {-at - 1,       -at, 0, call_filter_span - at - 1, call_filter_span - at,
                                    call_filter_span - 1, call_filter_span, INT32_MIN, INT32_MAX, edge};
        call(operands[edge]);
    }
    uint32_t noise = 12345;
    for (int i = 0; i < 4096; ++i) {
        noise = noise * 1103515245 + 12345;
        code.push_back(static_cast<uint8_t>(noise >> 16));
    }
    const int32_t first = call(1000 - static_cast<int32_t>(code.size() + 5));  // both call offset 1000
    const int32_t second = call(1000 - static_cast<int32_t>(code.size() + 5));
    code.insert(code.end(), {0xe9, 1, 2, 3});

    Bytes filtered = code;
    filter_calls(filtered.data(), static_cast<uint32_t>(filtered.size()));
    EXPECT_EQ(get32(filtered, first), get32(filtered, second));
    EXPECT_NE(get32(code, first), get32(code, second));
    Bytes back = filtered;
    unfilter_calls(back.data(), static_cast<uint32_t>(back.size()));
    EXPECT_EQ(back, code);
}

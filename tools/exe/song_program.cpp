#include "tools/exe/song_program.h"

#include <stdexcept>

#include "tools/exe/program_fill.h"
#include "tools/exe/song_payload.h"
#include "tools/exepack/elf_pack.h"
#include "tools/exepack/pe_pack.h"
#include "tools/pack/packer.h"

namespace {

// A new size line can change the packed program's size, and so the line; a
// few rounds settle it.
constexpr int banner_rounds = 5;

std::vector<uint8_t> program_with(const PlayerStub& stub, const std::vector<uint8_t>& payload)
{
    if (stub.system == StubSystem::windows) {
        const std::vector<uint8_t> player = fill_pe_player(stub.player, payload);
        const PeImage image = read_pe(player, "player");
        check_pe_program(image);
        return pack_pe(player, image, read_pe_stub(stub.loader));
    }
    const std::vector<uint8_t> player = fill_elf_player(stub.player, payload);
    check_elf_program(player);
    return pack_elf(player, read_elf_stub(stub.loader));
}

}  // namespace

SongProgram song_program(const PlayerStub& stub, const std::vector<uint8_t>& image,
                         const std::function<std::string(std::size_t program_bytes)>& banner_for)
{
    // The player trusts its packed image: it is unpacked here once first.
    const std::vector<uint8_t> packed = pack_image(image);
    if (!unpacks_to(packed, image))
        throw std::logic_error("the packed image does not unpack to the image");

    SongProgram program;
    std::size_t size = 0;
    for (int round = 0; round < banner_rounds; ++round) {
        program.banner = banner_for(size);
        program.bytes = program_with(stub, make_song_payload(packed, program.banner));
        size = program.bytes.size();
        if (banner_for(size) == program.banner)
            return program;
    }
    program.settled = false;
    return program;
}

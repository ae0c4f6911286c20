// Build step: puts a player linked without a song and exepack's loader for
// its system into the stub file songtool exe makes players from, and checks
// the stub as songtool will read it.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "song/input_fault.h"
#include "tools/exe/player_stub.h"
#include "tools/io/file_io.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 4 || (args[0] != "windows" && args[0] != "linux")) {
        std::cerr << "usage: make_stub windows|linux PLAYER LOADER OUT.stub\n";
        return 2;
    }
    PlayerStub stub;
    stub.system = args[0] == "windows" ? StubSystem::windows : StubSystem::linux;
    std::string error;
    if (!read_whole_file(args[1], stub.player, error) || !read_whole_file(args[2], stub.loader, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    const std::vector<uint8_t> file = stub_file(stub);
    if (const std::optional<InputFault> fault = first_fault([&] { read_stub_file(file); })) {
        std::cerr << fault_line(args[3], *fault) << '\n';
        return 1;
    }
    if (!write_whole_file(args[3], file.data(), file.size(), error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}

// make install's rules: cmake --install of this tree into a staging folder
// puts the two programs, the stubs songtool exe fills in and the manual pages
// under the prefix, and nothing else; what it installs runs as built; the
// manual pages render without a warning and name every command and option
// that songtool's help names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wave_out.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string prefix = "/opt/exemusic";
const std::string built_bin = BUILD_DIR "/bin";
const std::string pages = SOURCE_DIR "/docs/man";
constexpr const char* groff_path = "/usr/bin/groff";

// This tree installed under a folder of the test's own, as make install
// installs it.
class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        install = run_program(CMAKE_PATH, {"--install", BUILD_DIR, "--prefix", prefix, "--strip"}, "",
                              {"DESTDIR=" + stage.path().string()});
        ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
    }

    // The installed file at PATH under the prefix.
    std::string installed(const std::string& path) const { return stage.path().string() + prefix + "/" + path; }

    // Every file installed, by its path under the staging folder.
    std::set<std::string> installed_files() const
    {
        std::set<std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(stage.path()))
            if (!entry.is_directory())
                files.insert("/" + fs::relative(entry.path(), stage.path()).string());
        return files;
    }

    TempFolder stage;
    ProgramResult install;
};

bool executable(const std::string& path)
{
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::string section_headers(const std::string& program)
{
    return run_program("/usr/bin/readelf", {"-SW", program}, "").out;
}

std::size_t lines_naming(const std::string& text, const std::string& name)
{
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (text.substr(start, end - start).find(name) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

// A manual page as plain text, each paragraph on one line and no word
// hyphenated, so that a name is found wherever it falls.
ProgramResult page_text(const std::string& page)
{
    return run_program(groff_path, {"-man", "-Tascii", "-P-cbou", "-rLL=2000n", "-rHY=0", page}, "");
}

// The part of the songtool page on one command: its heading and the lines
// indented under it, up to the next heading.
std::string command_part(const std::string& page, const std::string& command)
{
    std::istringstream lines(page);
    std::string line;
    std::string part;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.find_first_not_of(' ') < 7)
            inside = line.starts_with("   songtool " + command + " ");
        if (inside)
            part += line + '\n';
    }
    return part;
}

bool in_option(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

// The options a help text names: -o, and the words that begin with --.
std::set<std::string> options_named(const std::string& help)
{
    std::set<std::string> options;
    std::istringstream words(help);
    std::string word;
    while (words >> word) {
        // As in "[--codec" or "--embedded)".
        word.erase(0, word.find_first_not_of("[(|"));
        word.erase(std::find_if_not(word.begin(), word.end(), in_option), word.end());
        if (word == "-o" || (word.starts_with("--") && word.size() > 2))
            options.insert(word);
    }
    return options;
}

// Whether TEXT has the option NAME as a word of its own: -o, not the -o of
// "fade-out".
bool names_option(const std::string& text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !in_option(text[at - 1])) && (end == text.size() || !in_option(text[end])))
            return true;
    }
    return false;
}

// The commands songtool --help lists, one a line after two spaces.
std::vector<std::string> commands_listed(const std::string& help)
{
    std::vector<std::string> commands;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with("  ") && std::islower(static_cast<unsigned char>(line[2])))
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    return commands;
}

}  // namespace

TEST_F(Installed, PutsTheProgramsStubsAndPagesUnderThePrefixAndNothingElse)
{
    const bool windows_stub = fs::exists(built_bin + "/marigaunt-windows.stub");
    std::set<std::string> expected = {
        prefix + "/bin/marigaunt",
        prefix + "/bin/songtool",
        prefix + "/lib/exemusic/marigaunt-linux.stub",
        prefix + "/share/man/man1/marigaunt.1",
        prefix + "/share/man/man1/songtool.1",
    };
    if (windows_stub)
        expected.insert(prefix + "/lib/exemusic/marigaunt-windows.stub");
    EXPECT_EQ(installed_files(), expected);

    for (const std::string stub : {"marigaunt-linux.stub", "marigaunt-windows.stub"}) {
        if (fs::exists(built_bin + "/" + stub)) {
            EXPECT_EQ(read_bytes(installed("lib/exemusic/" + stub)), read_bytes(built_bin + "/" + stub)) << stub;
        }
    }
    for (const std::string page : {"marigaunt.1", "songtool.1"})
        EXPECT_EQ(read_bytes(installed("share/man/man1/" + page)), read_bytes(pages + "/" + page)) << page;

    // The Windows stub is installed where it was built, and otherwise left
    // out in one line.
    EXPECT_EQ(lines_naming(install.out, "marigaunt-windows.stub"), 1u) << install.out;
    if (!windows_stub) {
        EXPECT_EQ(lines_naming(install.out, "make windows builds it"), 1u) << install.out;
    }
    EXPECT_EQ(install.err, "");

    for (const std::string program : {"bin/marigaunt", "bin/songtool"}) {
        EXPECT_TRUE(executable(installed(program))) << program;
        const std::string sections = section_headers(installed(program));
        EXPECT_NE(sections.find(".text"), std::string::npos) << sections;
        EXPECT_EQ(sections.find(".symtab"), std::string::npos) << program << " is not stripped";
    }
}

TEST_F(Installed, ProgramsRunAsBuilt)
{
    const ProgramResult help = run_program(installed("bin/songtool"), {"--help"}, "");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out, run_program(SONGTOOL_PATH, {"--help"}, "").out);
    EXPECT_NE(help.out.find("usage: songtool COMMAND"), std::string::npos) << help.out;

    // The stripped player prints its banner and ends on Escape, on the
    // silent clock, as the player built does.
    NoSoundDevice no_device;
    const ProgramResult player = run_program(installed("bin/marigaunt"), {}, "\x1b");
    const ProgramResult built = run_program(MARIGAUNT_PATH, {}, "\x1b");
    EXPECT_EQ(player.out, built.out);
    EXPECT_NE(player.out.find("Let's get loaded"), std::string::npos) << player.out;
    EXPECT_EQ(player.exit_status, static_cast<int>(wave_no_device));
}

TEST(ManualPages, RenderWithoutWarnings)
{
    if (!fs::exists(groff_path))
        GTEST_SKIP() << "groff is not installed (Debian: groff-base, scripts/install-deps test)";
    for (const std::string page : {"marigaunt.1", "songtool.1"}) {
        const ProgramResult render = run_program(groff_path, {"-man", "-Tutf8", "-ww", "-z", pages + "/" + page}, "");
        EXPECT_EQ(render.exit_status, 0) << page;
        EXPECT_EQ(render.err, "") << page;
    }
}

// What songtool --help and each command's --help name, the page names, each
// option under its command: a command or option added to the program and not
// to the page fails here.
TEST(ManualPages, SongtoolPageNamesEveryCommandAndOptionOfTheHelp)
{
    if (!fs::exists(groff_path))
        GTEST_SKIP() << "groff is not installed (Debian: groff-base, scripts/install-deps test)";
    const ProgramResult page = page_text(pages + "/songtool.1");
    ASSERT_EQ(page.exit_status, 0) << page.err;

    const std::string help = run_program(SONGTOOL_PATH, {"--help"}, "").out;
    const std::vector<std::string> commands = commands_listed(help);
    EXPECT_GE(commands.size(), 7u) << help;
    for (const std::string& command : commands) {
        const std::string part = command_part(page.out, command);
        EXPECT_NE(part, "") << "the page has no part on songtool " << command;
        for (const std::string& name : options_named(run_program(SONGTOOL_PATH, {command, "--help"}, "").out))
            EXPECT_TRUE(names_option(part, name)) << "the page has no " << name << " under songtool " << command
                                                  << ":\n" << part;
    }
}

/*
 * Runs embed_banner on banner files in a temporary folder and checks the C++ source it writes.
 * Each line becomes one escaped row with its byte count. An empty file gives a span without rows.
 * A missing input gives exit status 1 and the system's error text.
 */
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

// Writes the bytes, runs the tool with input and output paths, and returns the whole generated
// file as text; a failing run is reported, but the file is read anyway.
std::string generated_rows(const std::vector<uint8_t>& banner)
{
    const TempFolder folder;
    const ProgramResult result =
        run_program(EMBED_BANNER_PATH, {folder.write("banner.txt", banner), folder.file("banner.cpp")}, "");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::vector<uint8_t> source = read_bytes(folder.file("banner.cpp"));
    return {source.begin(), source.end()};
}

}  // namespace

// Each line becomes a row ending with its line end; a last line without one
// is a row too; every byte stays as it is.
TEST(EmbedBanner, MakesOneRowPerLineKeepingEveryByte)
{
    const std::string source = generated_rows({'A', '\n', '\n', 0, 0xFF, '\t', '\n', 'z'});
    // Every byte is written as a \x escape, so 0 and 0xFF survive, and the number after each
    // string is its length in bytes.
    EXPECT_NE(source.find("    {\"\\x41\\x0a\", 2},\n"
                          "    {\"\\x0a\", 1},\n"
                          "    {\"\\x00\\xff\\x09\\x0a\", 4},\n"
                          "    {\"\\x7a\", 1},\n"
                          "};"),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("banner_rows = rows;"), std::string::npos);

    // An empty banner leaves the span declared without any rows.
    EXPECT_NE(generated_rows({}).find("const std::span<const std::string_view> banner_rows;"), std::string::npos);
    EXPECT_NE(generated_rows({'x', '\n'}).find("{\"\\x78\\x0a\", 2},\n};"), std::string::npos);

    const ProgramResult missing = run_program(EMBED_BANNER_PATH, {"/nonexistent/banner.txt", "/tmp/x.cpp"}, "");
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "/nonexistent/banner.txt: No such file or directory\n");
}

// Build step: turns a text file into the banner rows of the player, one row
// per line, every byte kept as it is.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/io/file_io.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: embed_banner BANNER.txt OUT.cpp\n";
        return 2;
    }
    std::vector<uint8_t> text;
    std::string error;
    if (!read_whole_file(argv[1], text, error)) {
        std::cerr << error << '\n';
        return 1;
    }

    // Each row ends after its line end; a last line without one is a row too.
    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by embed_banner.\n"
        << "#include \"app/banner_text.h\"\n\n";
    std::size_t rows = 0;
    if (!text.empty()) {
        out << "namespace {\n\nconstexpr std::string_view rows[] = {";
        std::size_t row_start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i == row_start)
                out << "\n    {\"";
            static const char digits[] = "0123456789abcdef";
            out << "\\x" << digits[text[i] >> 4] << digits[text[i] & 15];
            if (text[i] == '\n' || i + 1 == text.size()) {
                out << "\", " << i + 1 - row_start << "},";
                row_start = i + 1;
                ++rows;
            }
        }
        out << "\n};\n\n}  // namespace\n\n";
    }
    out << "const std::span<const std::string_view> banner_rows" << (rows ? " = rows" : "") << ";\n";
    const std::string source = out.str();
    if (!write_whole_file(argv[2], source.data(), source.size(), error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}

/*
 * Writes the embedded song's banner to stdout one row at a time, flushing after each.
 */
#include "app/banner.h"

#include <cstdio>

#include "song/song_image.h"

void print_banner()
{
    std::string_view rest = embedded_song().banner;
    while (!rest.empty()) {
        // When no newline is left, npos plus one wraps to zero.
        const std::size_t row = rest.find('\n') + 1;  // 0: the last row, without a line end
        const std::size_t size = row ? row : rest.size();
        std::fwrite(rest.data(), 1, size, stdout);
        std::fflush(stdout);
        rest.remove_prefix(size);
    }
}

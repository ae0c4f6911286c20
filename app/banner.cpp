#include "app/banner.h"

#include <cstdio>

#include "app/banner_text.h"

void print_banner()
{
    for (std::string_view row : banner_rows) {
        std::fwrite(row.data(), 1, row.size(), stdout);
        std::fflush(stdout);
    }
}

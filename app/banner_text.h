// The rows of the banner, each printed as it is. The build takes them from
// app/banner_text.cpp or, with SONG_BANNER, from a text file of the user's.
#pragma once

#include <span>
#include <string_view>

extern const std::span<const std::string_view> banner_rows;

#include "tools/songtool/song_banner.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Minutes and seconds as the built-in banner writes them: 1:19 is "1.19".
std::string running_time(uint64_t frames, bool came_round)
{
    const auto seconds = static_cast<unsigned long long>(std::llround(double(frames) / 44100));
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", came_round ? "" : "over ", seconds / 60, seconds % 60);
    return text;
}

std::string kilobytes(std::size_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / 1024);
    return text;
}

std::string codec_list(const std::map<std::string, unsigned>& codecs)
{
    std::string text;
    for (const auto& [name, samples] : codecs)
        text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(samples) + " sample" +
                (samples == 1 ? "" : "s") + ")";
    return text.empty() ? "none, the song has no sample data" : text;
}

bool blank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

std::string song_banner(const BannerFacts& facts)
{
    const std::string file = std::filesystem::path(facts.source).filename().string();
    std::string text = "Song name:     " + (blank(facts.title) ? file : facts.title) + "\n";
    if (!blank(facts.tracker))
        text += "Made with:     " + facts.tracker + "\n";
    text += "Approx time:   " + running_time(facts.pass_frames, facts.came_round) + "\n";
    text += "Size in kb:    " + kilobytes(facts.image_bytes) + "\n";
    text += "Codecs:        " + codec_list(facts.codecs) + "\n";
    text += "\nConverted from " + file + " by songtool\n\nLet's get loaded.....";
    return text;
}

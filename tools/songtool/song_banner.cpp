/*
 * Builds the text banner of a song from BannerFacts, one labelled line each for the name, the
 * tracker, the time, the size and the codecs. module_banner_facts gathers the facts from a
 * converted module and image_banner_facts from a song image.
 */
#include "tools/songtool/song_banner.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/codecs/sample_codec.h"
#include "tools/image/image_reader.h"

namespace {

// Minutes and seconds as the built-in banner writes them: 1:19 is "1.19".
std::string running_time(uint64_t frames, bool came_round)
{
    // Rounds to whole seconds, so 3,483,900 frames is 79 s, written "1.19"; a pass that did not
    // come round is prefixed "over ".
    const auto seconds = static_cast<unsigned long long>(std::llround(double(frames) / 44100));
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", came_round ? "" : "over ", seconds / 60, seconds % 60);
    return text;
}

std::string kilobytes(std::size_t bytes)
{
    char text[32];
    // One decimal place, so 1536 bytes is "1.5".
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / 1024);
    return text;
}

// std::map iterates in name order, so the list comes sorted, as in "A (1 sample), B (3 samples)".
std::string codec_list(const std::map<std::string, unsigned>& codecs)
{
    std::string text;
    for (const auto& [name, samples] : codecs)
        text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(samples) + " sample" +
                (samples == 1 ? "" : "s") + ")";
    return text.empty() ? "none, the song has no sample data" : text;
}

// Both an empty text and one of spaces only count as blank.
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
    text += "Size in kb:    " + kilobytes(facts.size_bytes) + "\n";
    text += "Codecs:        " + codec_list(facts.codecs) + "\n";
    text += "\nConverted from " + file + " by songtool\n\nLet's get loaded.....";
    return text;
}

BannerFacts module_banner_facts(const std::string& input, const XmModule& module, const Conversion& conversion,
                                const PlaybackSurvey& survey, std::size_t image_bytes)
{
    BannerFacts facts;
    facts.title = module.name;
    facts.tracker = module.tracker;
    facts.source = input;
    facts.pass_frames = survey.frames;
    facts.came_round = survey.came_round;
    facts.size_bytes = image_bytes;
    // Samples with a non-empty left_out are not counted under any codec.
    for (const SampleReport& sample : conversion.samples)
        if (sample.left_out.empty())
            ++facts.codecs[codec_name(sample.codec)];
    return facts;
}

BannerFacts image_banner_facts(const std::string& input, const std::vector<uint8_t>& image,
                               const PlaybackSurvey& survey)
{
    BannerFacts facts;
    facts.source = input;
    facts.pass_frames = survey.frames;
    facts.came_round = survey.came_round;
    facts.size_bytes = image.size();
    // Only samples carrying codec bytes are counted, so an instrument with no sample data adds
    // nothing.
    for (const ImageInstrument& instrument : read_song_image(image.data()).song.instruments)
        for (const ImageSample& sample : instrument.samples)
            if (!sample.codec_bytes.empty())
                ++facts.codecs[codec_name(sample.format_index)];
    return facts;
}

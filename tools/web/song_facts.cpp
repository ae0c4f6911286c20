/*
 * Builds the JSON texts the web page receives by joining strings directly. Every text value goes
 * through json_string, while song_facts' object is inserted whole into success_json.
 */
#include "tools/web/song_facts.h"

#include <cstdio>
#include <set>

#include "tools/codecs/sample_codec.h"
#include "tools/songtool/convert_report.h"

namespace {

std::string json_string(const std::string& value)
{
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// The std::set removes duplicate codec names and sorts them. They are joined with " and ", and the
// result is empty when every sample can be decoded.
std::string silence_note(const ImageSong& song)
{
    std::set<std::string> silent;
    for (const ImageInstrument& instrument : song.instruments)
        for (const ImageSample& sample : instrument.samples)
            if (!sample.codec_bytes.empty() && !has_decoder(sample.format_index))
                silent.insert(codec_name(sample.format_index));
    std::string names;
    for (const std::string& name : silent)
        names += (names.empty() ? "" : " and ") + name;
    return names.empty() ? "" : names + " samples play as silence: the web player has no decoder for them";
}

}  // namespace

std::string song_facts(const std::string& name, const ImageSong& song, const PlaybackSurvey* survey)
{
    constexpr uint64_t frames_per_second = 44100;
    std::string length = "null";
    std::string came_round = "null";
    if (survey) {
        // Rounds to the nearest millisecond: 23 frames gives (23000 + 22050) / 44100 = 1.
        length = std::to_string((survey->frames * 1000 + frames_per_second / 2) / frames_per_second);
        came_round = survey->came_round ? "true" : "false";
    }
    // Without a survey, lengthMs and cameRound are the bare JSON null.
    return "{\"name\":" + json_string(name) + ",\"channels\":" + std::to_string(song.channel_count) +
           ",\"orders\":" + std::to_string(song.orders.size()) + ",\"lengthMs\":" + length +
           ",\"cameRound\":" + came_round +
           ",\"codecs\":" + json_string(codec_summary(song)) + ",\"note\":" + json_string(silence_note(song)) + "}";
}

// facts must already be valid JSON, because it is inserted without escaping.
std::string success_json(const std::string& facts, const std::string& report)
{
    return "{\"ok\":true,\"report\":" + json_string(report) + ",\"info\":" + facts + "}";
}

std::string failure_json(const std::string& error)
{
    return "{\"ok\":false,\"error\":" + json_string(error) + "}";
}

std::string image_name(const std::string& module_name)
{
    const std::size_t dot = module_name.rfind('.');
    // A leading dot is kept, so ".xm" gives ".xm.img". "a.b.xm" gives "a.b.img", and "song" gives
    // "song.img".
    const std::string stem = dot == std::string::npos || dot == 0 ? module_name : module_name.substr(0, dot);
    return stem + ".img";
}

/*
 * Parses one --sample argument into a SampleSetting by splitting it at the first '=' into a target
 * and a comma-separated list of items. The target is an instrument number, optionally followed by
 * a dot and a sample number, each checked by the local number helper; each item is then matched as
 * gain=, crossfade= or a codec name that encodable_codec knows. Every failure writes a message
 * into error and returns nothing, so the caller reads error only when the optional is empty.
 */
#include "tools/convert/sample_setting.h"

#include <charconv>

#include "tools/codecs/sample_codec.h"

namespace {

// A whole decimal number within limit, nothing else.
std::optional<unsigned> number(std::string_view text, unsigned limit)
{
    unsigned value = 0;
    // from_chars takes no sign and no spaces for an unsigned value, and reports a number too large
    // for unsigned as a fault.
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text: "3x" parses 3 but stops at 'x', so it fails; "300" with
    // limit 255 fails on the range.
    if (fault != std::errc() || end != text.data() + text.size() || text.empty() || value > limit)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<SampleSetting> parse_sample_setting(std::string_view text, std::string& error)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        error = "expected N=SETTINGS, such as 3=gsm or 3.1=ima,gain=8,crossfade=20";
        return std::nullopt;
    }
    SampleSetting setting;
    const std::string_view which = text.substr(0, equals);
    const std::size_t dot = which.find('.');
    // With no dot, substr(0, npos) takes the whole target; 0 is refused because instruments are
    // numbered from 1.
    const auto instrument = number(which.substr(0, dot), 128);
    if (!instrument || *instrument == 0) {
        error = "'" + std::string(which) + "' does not name an instrument 1..128 or INSTRUMENT.SAMPLE";
        return std::nullopt;
    }
    setting.instrument = *instrument;
    if (dot != std::string_view::npos) {
        const auto sample = number(which.substr(dot + 1), 15);
        if (!sample) {
            error = "'" + std::string(which) + "' does not name a sample 0..15 of the instrument";
            return std::nullopt;
        }
        setting.sample = *sample;
    }

    // Everything after the first '=' is the item list, so "gain=8" inside it is not mistaken for
    // the target split.
    std::string_view rest = text.substr(equals + 1);
    if (rest.empty()) {
        error = "nothing is set for " + std::string(which);
        return std::nullopt;
    }
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // With no comma left the item is the rest of the text and the loop ends; a trailing comma
        // also leaves rest empty and ends it.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // Items apply in order, so a repeated key keeps its last value: "gain=4,gain=8" sets 8.
        if (item.starts_with("gain=")) {
            const auto gain = number(item.substr(5), 255);
            if (!gain) {
                error = "gain must be a whole number 0..255, not '" + std::string(item.substr(5)) + "'";
                return std::nullopt;
            }
            setting.gain = static_cast<uint8_t>(*gain);
        } else if (item.starts_with("crossfade=")) {
            const auto crossfade = number(item.substr(10), 100);
            if (!crossfade) {
                error = "crossfade must be a whole percentage 0..100, not '" + std::string(item.substr(10)) + "'";
                return std::nullopt;
            }
            setting.crossfade = static_cast<uint8_t>(*crossfade);
        } else if (const auto codec = encodable_codec(item)) {
            setting.codec = *codec;
        } else {
            error = "'" + std::string(item) + "' is neither a codec (alaw, mulaw, msadpcm, ima, gsm) nor gain=G "
                    "or crossfade=P";
            return std::nullopt;
        }
    }
    return setting;
}

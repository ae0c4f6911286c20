/*
 * Builds the text songtool convert prints: warning lines for stderr, and a report of the module, a
 * sample table, notes, one pass's length, tracker differences and the image's section sizes.
 * convert_warnings and convert_report dereference the module, conversion, survey and image
 * pointers of ConvertFacts, and read level_edit and effects_edit only when they are set. append
 * gives printf formatting onto a growing string. codec_summary counts codecs from an image already
 * read.
 */
#include "tools/songtool/convert_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "tools/image/image_reader.h"
#include "tools/report/tracker_report.h"

namespace {

// On Windows GCC's plain printf checks the system's formats, which lack %zu;
// the C runtime the tools use there formats as C99 says.
#ifdef __MINGW32__
#define PRINTF_FORMAT gnu_printf
#else
#define PRINTF_FORMAT printf
#endif

// Formats twice: once into no buffer to learn the length, then into the string grown by length + 1
// so vsnprintf has room for its terminator, which pop_back then removes. The first pass uses up
// the argument list, hence the va_copy. The format attribute lets the compiler check the arguments
// against the pattern.
[[gnu::format(PRINTF_FORMAT, 2, 3)]] void append(std::string& text, const char* pattern, ...)
{
    std::va_list values;
    va_start(values, pattern);
    std::va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, pattern, values);
    va_end(values);
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data() + start, static_cast<std::size_t>(length) + 1, pattern, again);
    va_end(again);
    text.pop_back();
}

// An infinite SNR means the decoded sample equals the original and prints "exact"; NaN prints "-".
std::string snr_text(double snr)
{
    if (std::isinf(snr))
        return "exact";
    if (std::isnan(snr))
        return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", snr);
    return text;
}

void append_table(std::string& text, const Conversion& conversion)
{
    append(text, "%-7s %-22s %-8s %9s %12s %12s %7s\n", "sample", "name", "codec", "samples", "module bytes",
           "image bytes", "SNR dB");
    for (const SampleReport& sample : conversion.samples) {
        // Instrument 2, sample 0 reads "2.0", the same N.S form --sample takes.
        const std::string which = std::to_string(sample.instrument) + "." + std::to_string(sample.sample);
        const std::string name = sample.name.substr(0, 22);
        // A left-out sample keeps only its module bytes, and its reason takes the SNR column.
        if (!sample.left_out.empty()) {
            append(text, "%-7s %-22s %-8s %9s %12u %12s %7s\n", which.c_str(), name.c_str(), "-", "-",
                   sample.module_bytes, "-", sample.left_out.c_str());
            continue;
        }
        std::string codec = codec_name(sample.codec);
        // A sample with gain 32 shows its codec as, for example, "alaw+g32".
        if (sample.gain)
            codec += "+g" + std::to_string(sample.gain);
        append(text, "%-7s %-22s %-8s %9u %12u %12u %7s\n", which.c_str(), name.c_str(), codec.c_str(),
               sample.sample_count, sample.module_bytes, sample.image_bytes, snr_text(sample.snr).c_str());
    }
}

void append_totals(std::string& text, const std::string& output, const std::vector<uint8_t>& image,
                   std::size_t module_bytes)
{
    // The section sizes come from reading the finished image back, not from the conversion.
    const ImageContents contents = read_song_image(image.data());
    append(text, "%s: %zu bytes (header %zu, %zu patterns %zu, %zu instruments %zu); the module has %zu bytes\n",
           output.c_str(), image.size(), contents.header_bytes, contents.pattern_bytes.size(),
           contents.all_pattern_bytes(), contents.instrument_bytes.size(), contents.all_instrument_bytes(),
           module_bytes);
}

}  // namespace

std::string convert_warnings(const ConvertFacts& facts)
{
    std::string text;
    for (const std::string& warning : facts.conversion->warnings)
        text += facts.input + ": warning: " + warning + '\n';
    // The tracker-level account appears as a warning here when the edit was not done, and as a
    // note in the report when it was, so it is never printed twice.
    if (facts.level_edit && !facts.level_edit->done)
        text += facts.input + ": warning: --tracker-level: " + facts.level_edit->account + '\n';
    if (facts.effects_edit && facts.effects_edit->kept)
        text += facts.input + ": warning: " + kept_account(*facts.effects_edit) + '\n';
    return text;
}

std::string convert_report(const ConvertFacts& facts)
{
    const XmModule& module = *facts.module;
    const Conversion& conversion = *facts.conversion;
    // The tracker name and its parentheses appear only when the module names one.
    std::string text = facts.input + ": \"" + module.name + "\"" + (module.tracker.empty() ? "" : " (") +
                       module.tracker + (module.tracker.empty() ? "" : ")") + ", " +
                       std::to_string(unsigned(conversion.song.channel_count)) + " channels, " +
                       std::to_string(conversion.song.orders.size()) + " orders\n";
    append_table(text, conversion);
    for (const std::string& note : conversion.notes)
        text += "note: " + note + '\n';
    if (facts.level_edit && facts.level_edit->done)
        text += "note: " + facts.level_edit->account + '\n';
    if (facts.effects_edit)
        text += "note: " + rewrite_account(*facts.effects_edit) + '\n';
    // came_round false means the survey stopped before the song returned to its start, for example
    // at survey_limit_frames.
    text += "one pass: " + play_time(facts.survey->frames) +
            (facts.survey->came_round ? "" : ", cut there: the song had not come round") + '\n';
    text += "where the player sounds different from trackers:\n";
    // Each difference line is indented by two spaces under its heading.
    for (const std::string& line : tracker_differences(module, *facts.survey))
        text += "  " + line + '\n';
    append_totals(text, facts.output, *facts.image, facts.module_bytes);
    return text;
}

std::string codec_summary(const ImageSong& song)
{
    // std::map keeps codec names in alphabetical order, so the summary reads the same for the same
    // image. Samples without codec bytes are not counted, and an image with none gives "no
    // samples".
    std::map<std::string, unsigned> counts;
    for (const ImageInstrument& instrument : song.instruments)
        for (const ImageSample& sample : instrument.samples)
            if (!sample.codec_bytes.empty())
                ++counts[codec_name(sample.format_index)];
    std::string summary;
    for (const auto& [name, count] : counts)
        summary += (summary.empty() ? "" : ", ") + name + " " + std::to_string(count);
    return summary.empty() ? "no samples" : summary;
}

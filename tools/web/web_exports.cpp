// The web page's engine: the functions engine.js calls. One song at a time:
// load takes a song image or an XM module (converted as songtool convert
// does), then start, render_block and stop play it through the player's own
// offline block renderer, as the page's audio worklet asks for each block.
// Texts come back as one NUL-terminated buffer, valid until the next call
// that returns one.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tools/image/image_reader.h"
#include "tools/report/tracker_notation.h"
#include "tools/songtool/convert_report.h"
#include "tools/songtool/module_image.h"
#include "tools/web/song_facts.h"
#include "tools/web/wave_file.h"

// The frames a WAV render has come to, after every block: an import, which
// engine.js passes on to whoever asked for the render.
extern "C" void web_wave_progress(double frames);

namespace {

struct LoadedSong {
    std::vector<uint8_t> image;
    ImageContents contents;
};

LoadedSong loaded;
Song* playing = nullptr;
std::string text;
std::vector<uint8_t> wave;

void stop_playing()
{
    if (!playing)
        return;
    playback_stop();
    song_free(playing);
    playing = nullptr;
}

// A module's report needs one pass surveyed; an image is surveyed only when
// its length is asked for (the worklet, which only plays it, does not ask).
// A good file ends what was playing: the survey plays through the engine.
const char* loaded_from(const std::string& name, FileImage file, std::size_t module_bytes, bool measure)
{
    stop_playing();
    PlaybackSurvey survey;
    const bool surveyed = measure || file.converted;
    if (surveyed)
        survey = survey_playback(file.image.data(), survey_limit_frames);
    std::string report;
    if (file.converted) {
        ConvertFacts facts;
        facts.input = name;
        facts.output = image_name(name);
        facts.module = &file.module;
        facts.conversion = &file.conversion;
        facts.survey = &survey;
        facts.image = &file.image;
        facts.module_bytes = module_bytes;
        report = convert_warnings(facts) + convert_report(facts);
    }
    ImageContents contents = read_song_image(file.image.data());
    const std::string title = file.converted && !file.module.name.empty() ? file.module.name : name;
    std::string answer = success_json(song_facts(title, contents.song, surveyed ? &survey : nullptr), report);
    // Nothing can fail from here on: the song loaded before stays until now.
    loaded.image = std::move(file.image);
    loaded.contents = std::move(contents);
    text = std::move(answer);
    return text.c_str();
}

std::vector<std::string> option_words(std::string_view lines)
{
    std::vector<std::string> words;
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        words.emplace_back(lines.substr(0, end));
        lines.remove_prefix(std::min(end + 1, lines.size()));
    }
    return words;
}

// Runs a load; memory the system refuses ends it with songtool's line, and
// the song loaded before stays loaded.
template <typename Load>
const char* guarded(const std::string& name, Load load)
{
    try {
        return load();
    } catch (const std::bad_alloc&) {
        text = failure_json(no_memory_line(name));
        return text.c_str();
    }
}

}  // namespace

extern "C" {

// Loads the `size` bytes at `bytes`, named `name` in messages, converting a
// module with convert's options (--codec CODEC, --sample N=SETTINGS), given
// one word a line; `measure` asks for one pass's length. Returns the result
// as JSON: {"ok":true,"report":...,"info":{...}} or {"ok":false,"error":...}.
EMSCRIPTEN_KEEPALIVE const char* web_load(const uint8_t* bytes, std::size_t size, const char* option_lines,
                                          const char* name, bool measure)
{
    return guarded(name, [&] {
        ConvertOptions options;
        std::string error;
        const std::vector<std::string> words = option_words(option_lines);
        for (std::size_t i = 0; i < words.size(); ++i)
            if (take_convert_option(words, i, options, error) != OptionTaken::yes) {
                text = failure_json(error.empty() ? "unknown option " + words[i] : error);
                return text.c_str();
            }
        FileImage file;
        const std::vector<uint8_t> input(bytes, bytes + size);
        if (!image_of_file(name, input, options, file, error)) {
            text = failure_json(error);
            return text.c_str();
        }
        return loaded_from(name, std::move(file), size, measure);
    });
}

EMSCRIPTEN_KEEPALIVE const char* web_load_embedded(bool measure)
{
    const std::string name = "the embedded song";
    return guarded(name, [&] {
        FileImage file;
        if (!embedded_song_image(file.image))
            throw std::bad_alloc();
        return loaded_from(name, std::move(file), 0, measure);
    });
}

EMSCRIPTEN_KEEPALIVE const uint8_t* web_image()
{
    return loaded.image.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t web_image_size()
{
    return loaded.image.size();
}

// The rows of the pattern at `order`, one a line; empty past the order list.
EMSCRIPTEN_KEEPALIVE const char* web_pattern_rows(int order)
{
    text.clear();
    const ImageSong& song = loaded.contents.song;
    if (order < 0 || static_cast<std::size_t>(order) >= song.orders.size() ||
        song.orders[order] >= song.patterns.size())
        return text.c_str();
    const ImagePattern& pattern = song.patterns[song.orders[order]];
    for (int row = 0; row < pattern.rows; ++row)
        text += pattern_row_text(song, pattern, row) + '\n';
    return text.c_str();
}

// Starts the loaded song at its beginning, rendered at `rate` frames a
// second; false when there is no song or no memory for it.
EMSCRIPTEN_KEEPALIVE bool web_start(uint32_t rate)
{
    stop_playing();
    if (loaded.image.empty())
        return false;
    audio_configure(rate);
    playing = song_load(loaded.image.data());
    if (!playing)
        return false;
    if (!offline_start(playing, starting_global_volume)) {
        song_free(playing);
        playing = nullptr;
        return false;
    }
    return true;
}

// Sets the rate, and with it the block size, before any song starts.
EMSCRIPTEN_KEEPALIVE void web_configure(uint32_t rate)
{
    stop_playing();
    audio_configure(rate);
}

EMSCRIPTEN_KEEPALIVE int web_block_frames()
{
    return audio.block_frames;
}

// The next block's stereo frames; the block's position report and levels
// follow from web_position and web_levels.
EMSCRIPTEN_KEEPALIVE const int16_t* web_render_block()
{
    return playing ? offline_render_block() : nullptr;
}

EMSCRIPTEN_KEEPALIVE const PositionRecord* web_position()
{
    if (!playing)
        return nullptr;
    return &playback.position_ring[(playback.render_block_index + audio.blocks_in_ring - 1) % audio.blocks_in_ring];
}

EMSCRIPTEN_KEEPALIVE const LevelRecord* web_levels()
{
    if (!playing)
        return nullptr;
    return &playback.level_ring[(playback.render_block_index + audio.blocks_in_ring - 1) % audio.blocks_in_ring];
}

EMSCRIPTEN_KEEPALIVE void web_request_order(int order)
{
    request_order(order);
}

EMSCRIPTEN_KEEPALIVE void web_request_global_volume(int volume)
{
    request_global_volume(volume);
}

EMSCRIPTEN_KEEPALIVE void web_stop()
{
    stop_playing();
}

// A 16-bit stereo WAV of the loaded song rendered offline as songtool render
// does: one pass when `seconds` is 0, else that long, its progress told to
// web_wave_progress. It ends any playback. Its size follows from
// web_wave_size; null when memory runs out.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_render_wave(double seconds)
{
    stop_playing();
    wave.clear();
    const auto progress = [](uint64_t frames) { web_wave_progress(static_cast<double>(frames)); };
    if (loaded.image.empty() || !render_wave(loaded.image.data(), seconds, wave, progress))
        return nullptr;
    return wave.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t web_wave_size()
{
    return wave.size();
}

}  // extern "C"

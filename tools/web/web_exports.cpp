// The web page's engine: the functions engine.js calls. One song at a time:
// load takes a song image or an XM module (converted as songtool convert
// does), then start, render_block and stop play it through the player's own
// offline block renderer, as the page's audio worklet asks for each block;
// make_player writes a song's player program as songtool exe does.
// Texts come back as one NUL-terminated buffer, valid until the next call
// that returns one.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/input_fault.h"
#include "song/song.h"
#include "song/song_image.h"
#include "tools/exe/player_stub.h"
#include "tools/image/image_reader.h"
#include "tools/report/tracker_notation.h"
#include "tools/songtool/convert_report.h"
#include "tools/songtool/module_image.h"
#include "tools/songtool/song_player.h"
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
std::vector<uint8_t> program;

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

// Runs a call on the song `name`; memory the system refuses ends it with
// songtool's line, and the song loaded before stays loaded.
template <typename Call>
const char* guarded(const std::string& name, Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        text = failure_json(no_memory_line(name));
        return text.c_str();
    }
}

// The song of a file's `size` bytes, named `name`: an image, or a module
// converted with convert's options, given one word a line.
bool song_of_file(const uint8_t* bytes, std::size_t size, const char* option_lines, const std::string& name,
                  FileImage& file, std::string& error)
{
    ConvertOptions options;
    const std::vector<std::string> words = option_words(option_lines);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (take_convert_option(words, i, options, error) != OptionTaken::yes) {
            if (error.empty())
                error = "unknown option " + words[i];
            return false;
        }
    return image_of_file(name, std::vector<uint8_t>(bytes, bytes + size), options, file, error);
}

// The stub file's bytes, checked whole, as a stub of a Windows player.
bool windows_stub(const uint8_t* bytes, std::size_t size, const std::string& name, PlayerStub& stub,
                  std::string& error)
{
    if (const std::optional<InputFault> fault =
            first_fault([&] { stub = read_stub_file(std::vector<uint8_t>(bytes, bytes + size)); })) {
        error = fault_line(name, *fault);
        return false;
    }
    if (stub.system != StubSystem::windows) {
        error = name + ": a stub for " + stub_system_name(stub.system) + ", not " +
                stub_system_name(StubSystem::windows);
        return false;
    }
    return true;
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
        FileImage file;
        std::string error;
        if (!song_of_file(bytes, size, option_lines, name, file, error)) {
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

// The player program of a song, byte for byte as songtool exe writes it with
// --stub: the `stub_size` bytes at `stub_file`, a Windows player's stub named
// `stub_name` in messages, filled with the song of the file's bytes as
// web_load takes them, or with the embedded song and its own banner when
// `bytes` is null. `banner`, when not null, is the banner's `banner_size`
// bytes; without it the banner is made from the song. It ends any playback.
// Returns {"ok":true}, the program's bytes from web_program and
// web_program_size, or {"ok":false,"error":...} with songtool exe's line.
EMSCRIPTEN_KEEPALIVE const char* web_make_player(const uint8_t* stub_file, std::size_t stub_size,
                                                 const char* stub_name, const uint8_t* bytes, std::size_t size,
                                                 const char* option_lines, const char* name, const char* banner,
                                                 std::size_t banner_size)
{
    stop_playing();
    program.clear();
    const std::string song_name = bytes ? name : "the embedded song";
    return guarded(song_name, [&] {
        PlayerStub stub;
        FileImage file;
        std::optional<std::string> banner_text;
        std::string error;
        if (!windows_stub(stub_file, stub_size, stub_name, stub, error) ||
            (bytes && !song_of_file(bytes, size, option_lines, song_name, file, error))) {
            text = failure_json(error);
            return text.c_str();
        }
        if (!bytes) {
            if (!embedded_song_image(file.image))
                throw std::bad_alloc();
            banner_text = std::string(embedded_song().banner);
        }
        if (banner)
            banner_text = std::string(banner, banner_size);
        // One pass is surveyed only for the banner made from the song.
        PlaybackSurvey survey;
        if (!banner_text)
            survey = survey_playback(file.image.data(), survey_limit_frames);
        if (const std::optional<InputFault> fault =
                first_fault([&] { program = song_player(stub, song_name, file, survey, banner_text).bytes; })) {
            text = failure_json(fault_line(stub_name, *fault));
            return text.c_str();
        }
        text = "{\"ok\":true}";
        return text.c_str();
    });
}

EMSCRIPTEN_KEEPALIVE const uint8_t* web_program()
{
    return program.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t web_program_size()
{
    return program.size();
}

}  // extern "C"

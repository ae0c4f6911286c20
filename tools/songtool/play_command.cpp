// songtool play: a song image or an XM module played through the player's
// real-time road, with the pattern, the time and the channels' levels drawn
// on the terminal as they are heard.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <new>

#include "output/audio.h"
#include "output/playback.h"
#include "platform/keyboard.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tools/codecs/sample_codec.h"
#include "tools/image/image_reader.h"
#include "tools/io/file_io.h"
#include "tools/play/play_screen.h"
#include "tools/play/player_keys.h"
#include "tools/play/terminal_screen.h"
#include "tools/render/playback_survey.h"
#include "tools/report/tracker_report.h"
#include "tools/songtool/commands.h"
#include "tools/songtool/convert_report.h"
#include "tools/songtool/module_image.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const play_help =
    "usage: songtool play FILE [--codec CODEC] [--sample N=SETTINGS]...\n"
    "Plays a song image, or an XM module converted on the spot (--codec and\n"
    "--sample as for convert), through the player's own real-time road, and shows\n"
    "on the terminal the pattern rows around the one being heard, the time, the\n"
    "tempo and a level meter per channel.\n"
    "\n"
    "Keys: space pauses and plays on, left and right arrows go to the previous and\n"
    "next order, + and - change the global volume, [ and ] (or Tab) show other\n"
    "channels when they do not all fit, q or Escape quits.\n"
    "When standard output is no terminal it prints one status line a second.\n";

constexpr uint32_t output_rate = 44100;
constexpr auto frame_period = 40ms;  // 25 frames a second
constexpr auto status_period = 1s;
constexpr int volume_step = 4;

struct Arguments {
    std::string input;
    ConvertOptions options;
};

bool parse_arguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionTaken taken = take_convert_option(args, i, parsed.options, error);
        if (taken == OptionTaken::refused)
            return false;
        if (taken == OptionTaken::yes)
            continue;
        if (args[i].starts_with("-")) {
            error = "unknown option " + args[i];
            return false;
        }
        if (!parsed.input.empty()) {
            error = "more than one file";
            return false;
        }
        parsed.input = args[i];
    }
    if (parsed.input.empty()) {
        error = "expected FILE";
        return false;
    }
    return true;
}

// The image to play: the file itself, checked, or the module in it converted.
bool load_image(const Arguments& arguments, std::vector<uint8_t>& image, std::string& error)
{
    std::vector<uint8_t> bytes;
    FileImage loaded;
    if (!read_whole_file(arguments.input, bytes, error) ||
        !image_of_file(arguments.input, bytes, arguments.options, loaded, error))
        return false;
    image = std::move(loaded.image);
    return true;
}

// The screen, or the status lines, and the keys, while the song plays.
class Player {
public:
    Player(const ImageSong& song, Song* playing, PlayView view) : song_(song), playing_(playing), view_(std::move(view))
    {
    }

    void run()
    {
        KeySession keys;
        std::unique_ptr<TerminalScreen> screen;
        if (output_is_terminal())
            screen = std::make_unique<TerminalScreen>();
        const auto period = screen ? std::chrono::duration_cast<Clock::duration>(frame_period)
                                   : std::chrono::duration_cast<Clock::duration>(status_period);
        Clock::time_point next_frame = Clock::now();
        std::string typed;
        for (;;) {
            if (Clock::now() >= next_frame) {
                show(screen.get());
                next_frame += period;
                // After a long stall the frames start again from now rather than catch up.
                if (next_frame < Clock::now())
                    next_frame = Clock::now() + period;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_frame - Clock::now());
            typed.clear();
            const KeySession::Event event = keys.wait(static_cast<int>(std::max<int64_t>(left.count(), 0)), typed);
            if (event == KeySession::Event::stop)
                return;
            if (event == KeySession::Event::resized)
                next_frame = Clock::now();
            for (const PlayerAction action : player_actions(typed)) {
                if (action == PlayerAction::quit)
                    return;
                act(action);
                next_frame = Clock::now();
            }
        }
    }

private:
    void act(PlayerAction action)
    {
        const int channels = song_.channel_count;
        const int order = static_cast<int>(position_order(playing_));
        LevelRecord levels;
        const int volume = position_levels(playing_, &levels) ? levels.global_volume : starting_global_volume;
        switch (action) {
        case PlayerAction::toggle_pause:
            view_.paused = !view_.paused;
            view_.paused ? playback_pause() : playback_resume();
            break;
        case PlayerAction::previous_order:
            request_order(std::max(order - 1, 0));
            break;
        case PlayerAction::next_order:
            request_order(order + 1);
            break;
        case PlayerAction::louder:
            request_global_volume(std::min(volume + volume_step, int(starting_global_volume)));
            break;
        case PlayerAction::quieter:
            request_global_volume(std::max(volume - volume_step, 0));
            break;
        case PlayerAction::scroll_left:
            view_.first_channel = std::max(view_.first_channel - 1, 0);
            break;
        case PlayerAction::scroll_right:
            // Tab and ] go round to the first channel after the last.
            view_.first_channel = view_.first_channel + 1 < channels ? view_.first_channel + 1 : 0;
            break;
        case PlayerAction::quit:
            break;
        }
    }

    // What the position reports say of the block being heard.
    void take_snapshot()
    {
        view_.order = position_order(playing_);
        view_.row = position_row(playing_);
        view_.elapsed_ms = position_time(playing_);
        position_levels(playing_, &view_.levels);
    }

    void show(TerminalScreen* screen)
    {
        take_snapshot();
        if (!screen) {
            std::printf("%s\n", status_line(view_).c_str());
            std::fflush(stdout);
            return;
        }
        const int width = screen->width();
        // Channels that do not fit are scrolled to, but never past the last screenful.
        const int fitting = channels_fitting(width);
        PlayView shown = view_;
        shown.first_channel = std::max(0, std::min(view_.first_channel, int(song_.channel_count) - fitting));
        screen->draw(terminal_frame(draw_screen(shown, width, screen->height()), width));
    }

    const ImageSong& song_;
    Song* playing_;
    PlayView view_;
};

}  // namespace

int play_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << play_help;
        return 0;
    }
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, arguments, error)) {
        std::cerr << "songtool play: " << error << " (see songtool play --help)\n";
        return 1;
    }
    std::vector<uint8_t> image;
    if (!load_image(arguments, image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    const ImageContents contents = read_song_image(image.data());
    PlaybackSurvey survey;
    try {
        // Offline, before the device opens: the survey uses the same engine.
        survey = survey_playback(image.data(), survey_limit_frames);
    } catch (const std::bad_alloc&) {
        std::cerr << no_memory_line(arguments.input) << '\n';
        return 1;
    }
    PlayView view;
    view.song = &contents.song;
    view.file = arguments.input;
    view.codecs = codec_summary(contents.song);
    view.pass_time = play_time(survey.frames) + (survey.came_round ? "" : "+");

    audio_open(output_rate);
    Song* song = song_load(image.data());
    if (!song || !playback_start(song, starting_global_volume)) {
        std::cerr << no_memory_line(arguments.input) << '\n';
        song_free(song);
        audio_close();
        return 1;
    }
    Player(contents.song, song, std::move(view)).run();
    // The render thread reads the song: it ends, once no block is half
    // rendered, before the song is released.
    wait_while_rendering();
    playback_stop();
    song_free(song);
    // Playing on the silent clock is no failure here: the line on standard
    // error said so when it began.
    audio_close();
    return 0;
}

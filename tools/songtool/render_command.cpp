/*
 * Runs songtool's render command: it checks the arguments, loads and checks the song image, then
 * hands it to render_song. render_song gets one callback that passes each block of samples to an
 * AudioWriter and one that redraws a progress line on the terminal. The steps go in a fixed order:
 * parse the arguments, load the image, check that every sample has a decoder, open the writer,
 * render, clear the progress line, then finish the writer. A failure at any step prints one line
 * and returns 1.
 */
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "tools/render/audio_writer.h"
#include "tools/render/song_render.h"
#include "tools/songtool/commands.h"
#include "tools/songtool/module_image.h"
#include "tools/songtool/song_source.h"

namespace {

// Used in place of --seconds when it is absent: it cuts a song that does not come round in time.
// At 44100 Hz it is 26,460,000 frames.
constexpr double safety_limit_seconds = 600;
// The upper bound for --seconds, which the error message quotes as 86400.
constexpr double max_seconds = 24 * 3600;

const char* const render_help =
    "usage: songtool render (IMAGE | --embedded) -o OUT [--seconds S] [--loops N]\n"
    "Renders a song image, or the song built into the player, through the player's\n"
    "own block renderer: the samples are the ones the player sends to the sound\n"
    "device, 44100 Hz stereo 16-bit.\n"
    "\n"
    "By default it renders one pass: the song once, up to where it first comes back\n"
    "to the point it loops from (cut at 600 s if it has not come round by then).\n"
    "--seconds alone renders that many seconds instead, the song going round\n"
    "again and again as in the player.\n"
    "\n"
    "  -o OUT        OUT.wav or OUT.flac; - writes raw 16-bit little-endian stereo\n"
    "                samples to standard output\n"
    "  --loops N     stop where the song comes back to its loop point for the N-th\n"
    "                time (found from the order list, jumps and pattern loops\n"
    "                included); --loops 1 is the default pass\n"
    "  --seconds S   alone: render S seconds, looping the song; with --loops: a\n"
    "                song that has not come round N times by then is cut there\n"
    "                (600 by default)\n";

// An empty seconds or loops means the option was not given, and render_command picks its mode from
// that.
struct Arguments {
    SongSource song;
    std::string output;
    std::optional<double> seconds;
    std::optional<int64_t> loops;
};

// The whole text must parse, so the x of "12x" fails because end stops short of it; a value out of
// range fails through fault.
template <typename Number>
std::optional<Number> parse_number(const std::string& text)
{
    Number value{};
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (fault != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool parse_arguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Checked before any args[++i] below, so that an option given as the last argument never
        // reads past the end.
        if ((arg == "-o" || arg == "--seconds" || arg == "--loops") && i + 1 == args.size()) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "-o") {
            parsed.output = args[++i];
        } else if (arg == "--seconds") {
            parsed.seconds = parse_number<double>(args[++i]);
            // The negated form also rejects "nan", which from_chars accepts: every comparison with
            // NaN is false. "inf" fails the upper bound.
            if (!parsed.seconds || !(*parsed.seconds > 0 && *parsed.seconds <= max_seconds)) {
                error = "--seconds takes a number of seconds above 0 and up to 86400, not '" + args[i] + "'";
                return false;
            }
        } else if (arg == "--loops") {
            parsed.loops = parse_number<int64_t>(args[++i]);
            if (!parsed.loops || *parsed.loops < 1) {
                error = "--loops takes a whole number from 1, not '" + args[i] + "'";
                return false;
            }
        } else if (arg.starts_with("-") && arg != "--embedded") {
            error = "unknown option " + arg;
            return false;
        } else if (!parsed.song.take(arg, error)) {
            return false;
        }
    }
    // named() is false both when nothing was given and when --embedded came with a path.
    if (!parsed.song.named() || parsed.output.empty()) {
        error = "expected IMAGE or --embedded, and -o OUT";
        return false;
    }
    return true;
}

// A line on the terminal that rewrites itself as the render goes on.
class Progress {
public:
    // The line is only drawn when stderr is a terminal, so redirected stderr never receives
    // carriage-return redraws.
    Progress(double seconds, int64_t loops) : seconds_(seconds), loops_(loops), shown_(isatty(STDERR_FILENO)) {}

    void update(const RenderResult& done)
    {
        // Draws on every 25th block only, so the first drawing comes at the 25th call.
        if (!shown_ || ++calls_ % 25 != 0)
            return;
        const double rendered = double(done.frames) / render_rate;
        if (loops_) {
            std::fprintf(stderr, "\r%8.1f s rendered, %lld of %lld times round", rendered,
                         static_cast<long long>(done.returns), static_cast<long long>(loops_));
        } else {
            // For example, 30 s rendered of 60 gives 15 '#' and 15 '.'.
            const int filled = static_cast<int>(30 * rendered / seconds_);
            std::fprintf(stderr, "\r[%s%s] %8.1f / %.1f s", std::string(filled, '#').c_str(),
                         std::string(30 - filled, '.').c_str(), rendered, seconds_);
        }
        std::fflush(stderr);
    }

    void clear()
    {
        // Blanks 60 columns, and only when update has drawn at least once.
        if (shown_ && calls_ >= 25)
            std::fprintf(stderr, "\r%60s\r", "");
    }

private:
    double seconds_;
    int64_t loops_;
    bool shown_;
    long calls_ = 0;
};

}  // namespace

int render_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << render_help;
        return 0;
    }
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, arguments, error)) {
        std::cerr << "songtool render: " << error << " (see songtool render --help)\n";
        return 1;
    }
    const uint8_t* image = arguments.song.load(error);
    if (!image || !decodes_as_player(arguments.song.name(), image, error)) {
        std::cerr << error << '\n';
        return 1;
    }

    RenderLimits limits;
    // --loops wins when given; with --seconds alone it is 0, so only max_frames stops the song;
    // with neither option it is 1, one pass.
    limits.loops = arguments.loops.value_or(arguments.seconds ? 0 : 1);
    const double seconds = arguments.seconds.value_or(safety_limit_seconds);
    // The result is rounded to the nearest frame: --seconds 0.5 gives 22050 frames at 44100 Hz.
    limits.max_frames = static_cast<uint64_t>(std::llround(seconds * render_rate));

    AudioWriter writer;
    // The writer is opened before rendering, so a bad output path fails before any rendering work.
    if (!writer.open(arguments.output, render_rate, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    // A nonzero loops shows a count of times round; zero shows a bar against the seconds.
    Progress progress(seconds, limits.loops);
    RenderResult result;
    try {
        // When writer.write fails, its message lands in error, and the check after the render
        // prints it when result.stopped is false.
        result = render_song(
            image, limits, [&](const int16_t* frames, std::size_t count) { return writer.write(frames, count, error); },
            [&](const RenderResult& done) { progress.update(done); });
    } catch (const std::bad_alloc&) {
        // The writer removes the unfinished file.
        std::cerr << no_memory_line(arguments.song.name()) << '\n';
        return 1;
    }
    // Cleared before any message so that nothing is printed over a half-drawn progress line.
    progress.clear();
    // finish runs only when the render stopped, because || short-circuits.
    if (!result.stopped || !writer.finish(error)) {
        std::cerr << error << '\n';
        return 1;
    }

    // With "-" the samples go to stdout, so the summary goes to stderr to keep them unmixed.
    std::FILE* report = arguments.output == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %.2f s, %llu frames", arguments.output.c_str(), double(result.frames) / render_rate,
                 static_cast<unsigned long long>(result.frames));
    if (limits.loops)
        std::fprintf(report, ", %lld of %lld times round", static_cast<long long>(result.returns),
                     static_cast<long long>(limits.loops));
    std::fputc('\n', report);
    // The song was cut at max_frames before coming round N times; this only warns, and the exit
    // code stays 0.
    if (limits.loops && result.returns < limits.loops)
        std::fprintf(stderr, "songtool render: stopped at the %g s limit; the song had come round %lld of %lld times\n",
                     seconds, static_cast<long long>(result.returns), static_cast<long long>(limits.loops));
    return 0;
}

// The player's renders beside two other module players', libxmp and
// libopenmpt: each one's tick length (by tempo and in each module), how far
// the player drifts from them over a render, and how closely the loudness of
// the renders agrees once the drift is taken out. The loudness is compared
// as 10 ms RMS windows of the mono sum, one second at a time, each second
// at the lag (within +-200 ms) where it agrees best. bench/tracker-check
// runs it on the XM modules of Debian's ri-li-data.
//
//   tracker_check SECONDS MODULE...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/converted_render.h"
#include "tests/support/libxmp_render.h"
#include "tests/support/loudness.h"
#include "tests/support/xm_builder.h"
#include "tools/convert/tempo_drift.h"
#include "tools/render/song_render.h"
#include "tools/xm/xm_reader.h"

namespace {

constexpr std::size_t envelope_window = render_rate / 100;  // 10 ms
constexpr std::size_t compared_windows = 100;               // one second
constexpr int64_t max_lag = render_rate / 5;                // 200 ms
constexpr int measured_rows = 16;

// libopenmpt set as close as it goes to the player's plain mixing: linear
// interpolation, full stereo separation, no dither on the 16-bit output.
// Played over and over, as the player and libxmp do.
void set_plain_mixing(openmpt::module& module)
{
    module.set_repeat_count(-1);
    module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    module.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 100);
    module.ctl_set_integer("dither", 0);
}

std::vector<int16_t> render_with_libopenmpt(const std::vector<uint8_t>& bytes, uint64_t frames)
{
    std::ostringstream log;  // its loading messages are not wanted
    openmpt::module module(bytes.data(), bytes.size(), log);
    set_plain_mixing(module);
    std::vector<int16_t> out(frames * 2);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t got = module.read_interleaved_stereo(int32_t(render_rate), frames - done, out.data() + 2 * done);
        if (got == 0)
            break;
        done += got;
    }
    out.resize(done * 2);
    return out;
}

// libopenmpt tells no tick, only the row: rendered a frame at a time, the
// frames from one row's start to the next, over the ticks they hold.
double libopenmpt_tick_frames(const std::vector<uint8_t>& bytes)
{
    std::ostringstream log;  // its loading messages are not wanted
    openmpt::module module(bytes.data(), bytes.size(), log);
    set_plain_mixing(module);
    int16_t frame[2];
    module.read_interleaved_stereo(int32_t(render_rate), 1, frame);
    int row = module.get_current_row();
    int speed = module.get_current_speed();
    int64_t frames = 0, counted = 0, ticks = 0;
    for (int rows = 0; rows < measured_rows && module.read_interleaved_stereo(int32_t(render_rate), 1, frame) == 1;) {
        ++frames;
        if (module.get_current_row() == row)
            continue;
        if (rows++ > 0) {  // the first row is whole only from its second start on
            counted += frames;
            ticks += speed;
        }
        frames = 0;
        row = module.get_current_row();
        speed = module.get_current_speed();
    }
    return ticks ? double(counted) / double(ticks) : 0;
}

double libxmp_tick_frames(const std::vector<uint8_t>& bytes)
{
    return render_with_libxmp(bytes, 1).tick_frames.front();
}

// An empty one-channel module at a tempo, for the ticks alone.
std::vector<uint8_t> silent_module(uint16_t bpm)
{
    XmFile file;
    file.channels = 1;
    file.bpm = bpm;
    file.patterns = {xm_pattern(64, 1)};
    return build_xm(file);
}

void print_tick_table()
{
    std::printf("Tick length in frames at 44100 Hz, by tempo\n");
    std::printf("%5s %8s %9s %9s %11s\n", "BPM", "ours", "trackers", "libxmp", "libopenmpt");
    for (const uint16_t bpm : {108, 125, 135, 140}) {
        const std::vector<uint8_t> module = silent_module(bpm);
        std::printf("%5d %8d %9d %9.2f %11.2f\n", bpm, player_tick_frames(bpm), tracker_tick_frames(bpm),
                    libxmp_tick_frames(module), libopenmpt_tick_frames(module));
    }
}

struct Agreement {
    double lag_start_ms = 0;
    double lag_end_ms = 0;
    double correlation_mean = 0;
    double correlation_min = 1;
    int windows = 0;  // seconds compared: the ones where the peer is not silent
};

Agreement compare(const LoudnessProfile& ours, const std::vector<int16_t>& peer_frames, uint64_t seconds)
{
    const LoudnessProfile peer(peer_frames);
    Agreement agreement;
    for (uint64_t second = 0; second < seconds; ++second) {
        const int64_t start = int64_t(second * render_rate);
        if (correlation(peer.envelope(start, compared_windows, envelope_window),
                        peer.envelope(start, compared_windows, envelope_window)) == 0)
            continue;  // silence: nothing to match
        const LagMatch match = best_lag(peer, ours, start, compared_windows, envelope_window, max_lag);
        const double lag_ms = double(match.lag) * 1000.0 / render_rate;
        if (agreement.windows++ == 0)
            agreement.lag_start_ms = lag_ms;
        agreement.lag_end_ms = lag_ms;
        agreement.correlation_mean += match.correlation;
        agreement.correlation_min = std::min(agreement.correlation_min, match.correlation);
    }
    if (agreement.windows)
        agreement.correlation_mean /= agreement.windows;
    return agreement;
}

void check_module(const std::string& path, uint64_t seconds)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    XmModule module;
    if (const std::optional<InputFault> fault = read_xm(bytes.data(), bytes.size(), module))
        throw std::runtime_error(fault_line(path, *fault));
    const int32_t bpm = int32_t(module.bpm);
    const uint64_t frames = seconds * render_rate;
    const LoudnessProfile ours(render_converted(bytes, frames + max_lag + compared_windows * envelope_window));

    std::printf("\n%s: %u channels, speed %u, %d BPM at the start; %llu s; songtool convert's drift %.1f ms/min\n",
                std::filesystem::path(path).filename().c_str(), module.channels, module.speed, bpm, static_cast<unsigned long long>(seconds),
                drift_ms_per_minute(bpm));
    std::printf("%-11s %8s %10s %10s %13s %10s %10s %9s %8s\n", "", "tick", "lag start", "lag end", "drift ms/min",
                "foretold", "corr mean", "corr min", "seconds");
    std::printf("%-11s %8d\n", "ours", player_tick_frames(bpm));
    const struct {
        const char* name;
        double tick;
        std::vector<int16_t> frames;
    } peers[] = {{"libxmp", libxmp_tick_frames(bytes), render_with_libxmp(bytes, frames).frames},
                 {"libopenmpt", libopenmpt_tick_frames(bytes), render_with_libopenmpt(bytes, frames)}};
    for (const auto& peer : peers) {
        const Agreement agreement = compare(ours, peer.frames, seconds);
        const double minutes = double(seconds - 1) / 60;  // from the first second's start to the last's
        std::printf("%-11s %8.2f %+8.1fms %+8.1fms %13.1f %10.1f %10.4f %9.4f %5d/%llu\n", peer.name, peer.tick,
                    agreement.lag_start_ms, agreement.lag_end_ms,
                    (agreement.lag_end_ms - agreement.lag_start_ms) / minutes,
                    (player_tick_frames(bpm) - peer.tick) / peer.tick * 60000, agreement.correlation_mean,
                    agreement.correlation_min, agreement.windows, static_cast<unsigned long long>(seconds));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tracker_check SECONDS MODULE...\n");
        return 2;
    }
    try {
        print_tick_table();
        for (int i = 2; i < argc; ++i)
            check_module(argv[i], std::stoull(argv[1]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tracker_check: %s\n", error.what());
        return 1;
    }
    return 0;
}

/*
 * Drives the sound-server script for one test. The constructor starts the server in a private
 * temporary folder and reads back the environment the script writes there. stop ends the server
 * once, and the readers look at files the server leaves in that folder: the raw recording and the
 * pid file. Only a start that succeeds sets running_, so stop and the destructor run the script's
 * stop only after such a start.
 */
#include "tests/support/sound_server.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/run_program.h"

namespace {

const std::string script = SOURCE_DIR "/scripts/sound-server";
constexpr int exit_not_installed = 77;

}  // namespace

SoundServer::SoundServer()
{
    if (folder_.path().empty()) {
        problem_ = "no temporary folder for the sound server";
        return;
    }
    const ProgramResult started =
        run_program(script, {"start", folder_.path().string(), std::to_string(getpid())}, "");
    if (started.exit_status != 0) {
        // Exit status 77 from the script means its programs are absent, which lets
        // REQUIRE_SOUND_SERVER skip the test instead of failing it.
        missing_ = started.exit_status == exit_not_installed;
        problem_ = missing_ ? "the sound server is not installed here (scripts/install-deps leaves "
                              "pulseaudio out where it would replace the desktop's own sound server): " +
                                  started.err
                            : "the sound server did not start: " + started.err;
        return;
    }
    std::ifstream lines(folder_.path() / "env");
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may itself hold '='; lines without one are ignored.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            environment_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    running_ = true;
}

SoundServer::~SoundServer()
{
    stop();
}

void SoundServer::stop()
{
    if (!running_)
        return;
    run_program(script, {"stop", folder_.path().string()}, "");
    running_ = false;
}

std::vector<int16_t> SoundServer::recording() const
{
    std::ifstream file(folder_.path() / "recording.raw", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Drops a trailing odd byte, and copies the samples in the host's byte order.
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

std::size_t SoundServer::recorded_frames() const
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(folder_.path() / "recording.raw", error);
    // A frame is two 16-bit samples, 4 bytes, so 176400 bytes make 44100 frames, one second; a
    // missing file counts as 0.
    return error ? 0 : static_cast<std::size_t>(bytes / (2 * sizeof(int16_t)));
}

bool SoundServer::real_time() const
{
    std::ifstream pid_file(folder_.path() / "pulseaudio.pid");
    std::string pid;
    if (!std::getline(pid_file, pid) || pid.empty())
        return false;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        // The scheduling policy is the 41st field of stat, the 39th after the
        // parenthesised command name, which may hold spaces.
        std::ifstream stat_file(task.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(stat_file), std::istreambuf_iterator<char>()};
        const std::size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos)
            continue;
        // Skips the ") " after the name, so the first token read is stat's third field and the
        // 39th token is field 41.
        std::istringstream fields(stat.substr(name_end + 2));
        std::string field;
        for (int i = 0; i < 39 && fields >> field; ++i)
            ;
        // A policy other than 0 (SCHED_OTHER) marks a real-time thread; a stat too short for 39
        // tokens leaves the stream failed, and that task is passed over.
        if (fields && field != "0")
            return true;
    }
    return false;
}

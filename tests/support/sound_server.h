// A private sound server for end-to-end tests (scripts/sound-server): whatever
// a client plays to ALSA's "default" PCM in the server's environment is
// recorded bit for bit as 44100 Hz 16-bit stereo.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

class SoundServer {
public:
    // Starts the server and its recorder in a folder of its own, so that
    // servers of concurrent tests never meet.
    SoundServer();
    // Stops whatever still runs.
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool running() const { return running_; }
    // The server's programs are not installed.
    bool missing() const { return missing_; }
    // Why the server is not running.
    const std::string& problem() const { return problem_; }
    // What a client needs in its environment to play to the server.
    const Environment& environment() const { return environment_; }
    // Stops the recorder and the server; the recording is then complete.
    void stop();
    // Interleaved stereo samples, left first, recorded so far.
    std::vector<int16_t> recording() const;
    // How many frames the recorder has written so far: the server's count of
    // frames played, behind by the recorder's latency of 20 ms or less.
    std::size_t recorded_frames() const;
    // The server's threads include one under real-time scheduling, as a
    // desktop's sound server has: the one that takes the clients' sound and
    // hands it on in time however busy the processors are.
    bool real_time() const;

private:
    TempFolder folder_;
    Environment environment_;
    bool running_ = false;
    bool missing_ = false;
    std::string problem_;
};

// Where install-deps leaves the server out (it would displace a desktop's own
// sound server), the test is skipped with the reason; under CI it must run.
#define REQUIRE_SOUND_SERVER(server)                                                      \
    do {                                                                                  \
        if ((server).missing() && !(std::getenv("CI") && std::strcmp(std::getenv("CI"), "true") == 0)) \
            GTEST_SKIP() << (server).problem();                                           \
        ASSERT_TRUE((server).running()) << (server).problem();                            \
    } while (false)

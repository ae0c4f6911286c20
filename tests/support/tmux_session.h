// A program on a terminal of a real terminal multiplexer (tmux), as a user
// sees it: keys are typed into its pane and the pane is read back as text.
// Each session has a server of its own, so that tests never meet.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

class TmuxSession {
public:
    // Runs the shell command line in a detached pane of width x height, with
    // the settings (NAME=value) added to its environment.
    TmuxSession(const std::string& command, int width, int height, const std::vector<std::string>& environment = {});
    // Ends the server and whatever still runs in it.
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool missing() const { return missing_; }
    bool running() const { return running_; }
    // The pane's lines as text, trailing blanks removed; with escapes, the
    // text's attributes as escape sequences too.
    std::vector<std::string> capture(bool escapes = false) const;
    // Types keys, in tmux's names ("Space", "Right", "q").
    void send_keys(const std::vector<std::string>& keys) const;
    // Captures the pane until `seen` holds for it, `limit` at the most; the
    // last capture.
    template <typename Predicate>
    std::vector<std::string> wait_for(Predicate seen, std::chrono::milliseconds limit) const;
    // Makes the pane width x height, as when the user resizes the terminal.
    void resize(int width, int height) const;
    // The process id of the program named `name` that the pane's command
    // started; 0 when none runs.
    int program_process(const std::string& name) const;
    // A file in the session's own folder.
    std::string file(const std::string& name) const { return folder_.file(name); }

private:
    std::vector<std::string> tmux_arguments(std::vector<std::string> arguments) const;

    TempFolder folder_;
    bool missing_ = false;
    bool running_ = false;
};

void sleep_for_ms(int milliseconds);

template <typename Predicate>
std::vector<std::string> TmuxSession::wait_for(Predicate seen, std::chrono::milliseconds limit) const
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> lines = capture();
    while (!seen(lines) && std::chrono::steady_clock::now() < give_up) {
        sleep_for_ms(20);
        lines = capture();
    }
    return lines;
}

// Where tmux is not installed the test is skipped; under CI it must run.
#define REQUIRE_TMUX(session)                                                                       \
    do {                                                                                            \
        if ((session).missing() && !(std::getenv("CI") && std::strcmp(std::getenv("CI"), "true") == 0)) \
            GTEST_SKIP() << "tmux is not installed (scripts/install-deps test)";                    \
        ASSERT_TRUE((session).running());                                                           \
    } while (false)

/*
 * Drives a tmux server of the session's own through run_program. Every command goes through
 * tmux_arguments, which points it at a socket in the session's private folder and skips user
 * configuration. The constructor starts a detached session and records whether tmux exists and
 * whether the start succeeded. capture, send_keys, resize and program_process each run one more
 * tmux command against that socket, and the destructor kills only that server.
 */
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <sstream>
#include <thread>

#include "tests/support/run_program.h"

namespace {

constexpr const char* tmux_path = "/usr/bin/tmux";

}  // namespace

void sleep_for_ms(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TmuxSession::TmuxSession(const std::string& command, int width, int height,
                         const std::vector<std::string>& environment)
{
    // A tmux that is absent or not executable leaves running_ false, so REQUIRE_TMUX can tell a
    // skip from a failure.
    missing_ = access(tmux_path, X_OK) != 0;
    if (missing_)
        return;
    std::vector<std::string> settings = environment;
    settings.push_back("TERM=xterm-256color");
    const ProgramResult started = run_program(
        tmux_path,
        tmux_arguments({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), command}), "",
        settings);
    running_ = started.exit_status == 0;
}

TmuxSession::~TmuxSession()
{
    if (running_)
        run_program(tmux_path, tmux_arguments({"kill-server"}), "");
}

std::vector<std::string> TmuxSession::tmux_arguments(std::vector<std::string> arguments) const
{
    // No user configuration, and a socket of the session's own.
    arguments.insert(arguments.begin(), {"-f", "/dev/null", "-S", folder_.file("socket")});
    return arguments;
}

std::vector<std::string> TmuxSession::capture(bool escapes) const
{
    std::vector<std::string> arguments = {"capture-pane", "-p"};
    if (escapes)
        arguments.push_back("-e");
    const ProgramResult captured = run_program(tmux_path, tmux_arguments(arguments), "");
    std::vector<std::string> lines;
    std::istringstream text(captured.out);
    for (std::string line; std::getline(text, line);) {
        // Only spaces are trimmed; tabs and escape sequences at the end of a line stay.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) const
{
    std::vector<std::string> arguments = {"send-keys"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    run_program(tmux_path, tmux_arguments(arguments), "");
}

void TmuxSession::resize(int width, int height) const
{
    run_program(tmux_path,
                tmux_arguments({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)}), "");
}

int TmuxSession::program_process(const std::string& name) const
{
    const ProgramResult pane = run_program(tmux_path, tmux_arguments({"display-message", "-p", "#{pane_pid}"}), "");
    // The pane's pid is the first line of display-message's output. pgrep -P finds that process's
    // direct children with exactly this name, and atoi takes the first pid if several match.
    const ProgramResult found = run_program("/usr/bin/pgrep", {"-P", pane.out.substr(0, pane.out.find('\n')), "-x", name}, "");
    return found.exit_status == 0 ? std::atoi(found.out.c_str()) : 0;
}

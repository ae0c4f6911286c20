/*
 * Runs a child on a fresh pseudo-terminal in three timed phases: wait until it leaves canonical
 * mode, let it play, then stop it and wait for it to exit. One 30 s deadline covers the first and
 * last phases. Connection polls the terminal's master side and the standard-error pipe into the
 * run's out and err, and exited reaps the child, so each phase alternates between the two every 10
 * ms.
 */
#include "tests/support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto time_limit = 30s;

bool same_modes(const termios& a, const termios& b)
{
    // Compares the flags and control characters only; line speeds are left out.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The parent's ends of the program's terminal and standard error.
class Connection {
public:
    Connection(int terminal, int errors, TerminalRun& run) : fds_{{terminal, POLLIN, 0}, {errors, POLLIN, 0}}, run_(run)
    {
    }

    // Collects what arrives within the wait; false when nothing did.
    bool read_for(std::chrono::milliseconds wait)
    {
        // Each ready descriptor gives at most 4096 bytes per call, so a long burst of output takes
        // several calls.
        if (poll(fds_, 2, static_cast<int>(wait.count())) <= 0)
            return false;
        std::string* sinks[2] = {&run_.out, &run_.err};
        for (int i = 0; i < 2; ++i) {
            if (fds_[i].fd < 0 || !fds_[i].revents)
                continue;
            char buffer[4096];
            const ssize_t got = read(fds_[i].fd, buffer, sizeof buffer);
            if (got > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                fds_[i].fd = -1;  // the pipe's end; the terminal stays open on our side
        }
        return true;
    }

private:
    pollfd fds_[2];
    TerminalRun& run_;
};

// True once the child has exited; its status goes into the run.
bool exited(pid_t child, TerminalRun& run)
{
    int status = 0;
    // WNOHANG keeps the loops from blocking; a child killed by a signal counts as exited but
    // leaves exit_status at -1.
    if (waitpid(child, &status, WNOHANG) != child)
        return false;
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    return true;
}

}  // namespace

TerminalRun run_on_terminal(const std::string& path, std::chrono::milliseconds play, const TerminalStop& stop)
{
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
        return run;
    // The parent keeps the terminal open, to look at its modes.
    const int terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios before{};
    int errors[2];
    if (terminal < 0 || tcgetattr(terminal, &before) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        return run;
    // Output processing is cleared before fork, and these modified modes are the ones compared at
    // the end.
    before.c_oflag &= ~OPOST;
    tcsetattr(terminal, TCSANOW, &before);

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        // setsid followed by TIOCSCTTY makes the terminal the child's controlling terminal, so
        // Ctrl-C typed on it raises SIGINT in the child.
        ioctl(terminal, TIOCSCTTY, 0);
        dup2(terminal, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execv(path.c_str(), argv);
        // Reached only when execv fails, and 127 is then the exit status reported.
        _exit(127);
    }
    // Closing the parent's write end lets the pipe reach end of file once the child has gone.
    close(errors[1]);

    Connection connection(master, errors[0], run);
    const auto give_up = Clock::now() + time_limit;
    bool gone = false;
    while (!gone && !run.waited_for_keys && Clock::now() < give_up) {
        connection.read_for(10ms);
        termios now{};
        run.waited_for_keys = tcgetattr(terminal, &now) == 0 && !(now.c_lflag & ICANON);
        gone = exited(child, run);
    }
    // The play time starts only when the first phase ends, whether the child took the terminal out
    // of line mode or the deadline passed.
    for (const auto stop_at = Clock::now() + play; !gone && Clock::now() < stop_at;) {
        connection.read_for(10ms);
        gone = exited(child, run);
    }
    if (!gone) {
        // A nonzero signal takes precedence over keys. Keys are written to the master side as if
        // typed, and a failed write falls back to SIGKILL.
        if (stop.signal)
            kill(child, stop.signal);
        else if (write(master, stop.keys.data(), stop.keys.size()) < 0)
            kill(child, SIGKILL);
    }
    while (!gone && Clock::now() < give_up) {
        connection.read_for(10ms);
        gone = exited(child, run);
    }
    if (!gone) {
        kill(child, SIGKILL);
        // A blocking wait reaps the killed child, leaving exit_status at -1.
        waitpid(child, nullptr, 0);
    }
    // What the program wrote last.
    while (connection.read_for(0ms))
        ;

    termios after{};
    run.terminal_restored = tcgetattr(terminal, &after) == 0 && same_modes(before, after);
    close(errors[0]);
    close(terminal);
    close(master);
    return run;
}

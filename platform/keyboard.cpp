#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr unsigned char escape_byte = 0x1B;
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Signal handlers only write a byte here; the wait sees it through poll().
int signal_pipe[2] = {-1, -1};

void on_stop_signal(int)
{
    const int saved_errno = errno;
    const unsigned char byte = 1;
    [[maybe_unused]] ssize_t written = write(signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

// Puts a terminal into key-at-a-time mode without echo for its lifetime.
class KeyMode {
public:
    KeyMode()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios keys = saved_;
        keys.c_lflag &= ~(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    }
    ~KeyMode()
    {
        if (active_)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// Routes the stop signals to the signal pipe for its lifetime.
class StopSignals {
public:
    StopSignals()
    {
        if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            signal_pipe[0] = signal_pipe[1] = -1;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i)
            sigaction(stop_signals[i], &action, &previous_[i]);
    }
    ~StopSignals()
    {
        for (int i = 0; i < 3; ++i)
            sigaction(stop_signals[i], &previous_[i], nullptr);
        for (int& fd : signal_pipe) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previous_[3] {};
};

// Reads what standard input holds; true when an Escape byte was among it.
// Sets input_open to false at the end of input or on an error.
bool read_keys(bool& input_open)
{
    unsigned char keys[64];
    const ssize_t count = read(STDIN_FILENO, keys, sizeof keys);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    if (count <= 0) {
        input_open = false;
        return false;
    }
    for (ssize_t i = 0; i < count; ++i)
        if (keys[i] == escape_byte)
            return true;
    return false;
}

}  // namespace

void wait_for_escape()
{
    StopSignals signals;
    KeyMode mode;
    bool input_open = true;
    for (;;) {
        pollfd fds[2] = {{input_open ? STDIN_FILENO : -1, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLNVAL)
            input_open = false;
        else if (fds[0].revents && read_keys(input_open))
            return;
    }
}

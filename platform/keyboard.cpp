/*
 * Gathers key presses and signals into one wait on poll(). StopSignals installs a handler that
 * writes each caught signal's number as a byte into a nonblocking pipe, so poll can watch standard
 * input and that pipe together. KeyMode turns off line buffering and echo on a terminal.
 * wait_for_escape builds both for one blocking loop, while KeySession keeps them in its State for
 * repeated timed waits.
 */
#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

constexpr unsigned char escape_byte = 0x1B;
// SIGWINCH must stay last, because StopSignals leaves it out by counting one fewer.
constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int caught_count = 4;

// Signal handlers only write a byte here; the wait sees it through poll().
int signal_pipe[2] = {-1, -1};

// The byte says which signal came.
void on_signal(int number)
{
    // errno is saved and put back because write may change it under the code the signal
    // interrupted.
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(number);
    // The pipe is nonblocking, so a full pipe drops the byte rather than stalling the handler.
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
        // ISIG stays set, so Ctrl-C still raises SIGINT.
        keys.c_lflag &= ~(ICANON | ECHO);
        // With VMIN 1 and VTIME 0, read returns as soon as one byte arrives.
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

// Routes the stop signals, and SIGWINCH when asked, to the signal pipe for its
// lifetime.
class StopSignals {
public:
    explicit StopSignals(bool resizes = false) : count_(resizes ? caught_count : caught_count - 1)
    {
        // On failure both ends are -1, and poll skips a negative descriptor, so waits then see
        // keys only.
        if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            signal_pipe[0] = signal_pipe[1] = -1;
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < count_; ++i)
            sigaction(caught_signals[i], &action, &previous_[i]);
    }
    ~StopSignals()
    {
        for (int i = 0; i < count_; ++i)
            sigaction(caught_signals[i], &previous_[i], nullptr);
        for (int& fd : signal_pipe) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    int count_;
    struct sigaction previous_[caught_count] {};
};

// Appends what standard input holds to `keys`. Sets input_open to false at
// the end of input or on an error.
void read_keys(bool& input_open, std::string& keys)
{
    char bytes[64];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    // EINTR and EAGAIN leave input open; zero bytes (end of input) or any other error closes it.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        input_open = false;
        return;
    }
    keys.append(bytes, static_cast<std::size_t>(count));
}

// Waits for input or a signal, `timeout_ms` at the most (-1: no limit).
KeySession::Event wait_for_input(int timeout_ms, bool& input_open, std::string& keys)
{
    pollfd fds[2] = {{input_open ? STDIN_FILENO : -1, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeout_ms);
    // An interrupted poll counts as a timeout; the handler's byte is read on the next wait.
    if (ready < 0 && errno != EINTR)
        return KeySession::Event::stop;
    if (ready <= 0)
        return KeySession::Event::timeout;
    // Signals come before keys, so keys ready in the same wait stay for a later call; any byte but
    // SIGWINCH means stop.
    if (fds[1].revents) {
        unsigned char signals[16];
        const ssize_t count = read(signal_pipe[0], signals, sizeof signals);
        for (ssize_t i = 0; i < count; ++i)
            if (signals[i] != SIGWINCH)
                return KeySession::Event::stop;
        return KeySession::Event::resized;
    }
    if (fds[0].revents & POLLNVAL) {
        input_open = false;
        return KeySession::Event::timeout;
    }
    const std::size_t before = keys.size();
    read_keys(input_open, keys);
    // A read that added nothing reports a timeout, not keys.
    return keys.size() > before ? KeySession::Event::keys : KeySession::Event::timeout;
}

}  // namespace

void wait_for_escape()
{
    StopSignals signals;
    KeyMode mode;
    bool input_open = true;
    std::string keys;
    for (;;) {
        // After the end of input the wait goes on, watching only the signal pipe.
        const KeySession::Event event = wait_for_input(-1, input_open, keys);
        if (event == KeySession::Event::stop || keys.find(static_cast<char>(escape_byte)) != std::string::npos)
            return;
        keys.clear();
    }
}

struct KeySession::State {
    // Members are destroyed in reverse order, so mode restores the terminal while the handlers are
    // still in place.
    StopSignals signals{true};
    KeyMode mode;
    bool input_open = true;
};

KeySession::KeySession() : state_(std::make_unique<State>()) {}

KeySession::~KeySession() = default;

KeySession::Event KeySession::wait(int timeout_ms, std::string& keys)
{
    return wait_for_input(timeout_ms, state_->input_open, keys);
}

// Waiting for the user to end the program.
#pragma once

// Returns when Escape is pressed.
// Linux: an Escape byte arrives on standard input, or SIGINT, SIGTERM or SIGHUP
// arrives. A terminal on standard input is put in non-canonical, no-echo mode
// for the wait and restored afterwards; the end of input does not end the wait.
// Windows: the system reports the Escape key down (asked every 5 ms).
void wait_for_escape();

#if !defined(_WIN32)
#include <memory>
#include <string>

// Keys as they are typed, for a program that does more than wait: while a
// KeySession lives, a terminal on standard input is in key-at-a-time mode
// without echo (Ctrl-C still interrupts), and SIGINT, SIGTERM, SIGHUP and
// SIGWINCH are caught; the terminal's modes and the signals' handlers are put
// back when it ends.
class KeySession {
public:
    KeySession();
    ~KeySession();
    KeySession(const KeySession&) = delete;
    KeySession& operator=(const KeySession&) = delete;

    enum class Event { timeout, keys, stop, resized };
    // Waits up to `timeout_ms` for keys or a signal; appends the keys that
    // arrived to `keys`. The end of input is not an event.
    Event wait(int timeout_ms, std::string& keys);

private:
    struct State;
    std::unique_ptr<State> state_;
};
#endif

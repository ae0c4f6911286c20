// Runs a program on a pseudo-terminal of its own, as a user at a console
// would: keys are typed on the terminal, and the terminal's modes can be
// compared before and after.
#pragma once

#include <chrono>
#include <string>

// How the run is ended: keys typed on the terminal ("\x1b" Escape, "\x03"
// Ctrl-C, which the terminal turns into SIGINT), or a signal sent to the program.
struct TerminalStop {
    std::string keys;
    int signal = 0;
};

struct TerminalRun {
    int exit_status = -1;  // -1 when the program did not exit normally in time
    std::string out;       // what it wrote to the terminal
    std::string err;       // its standard error, a pipe of its own
    bool waited_for_keys = false;    // it took the terminal out of line mode
    bool terminal_restored = false;  // the terminal's modes at the end are those it found
};

// Starts the program with the terminal as standard input and output and waits
// until it reads keys (the terminal leaves line mode), lets it run for `play`,
// stops it as `stop` says and reads until it has exited. The terminal passes
// output through unchanged (no "\n" to "\r\n"). Gives up after 30 s.
TerminalRun run_on_terminal(const std::string& path, std::chrono::milliseconds play, const TerminalStop& stop);

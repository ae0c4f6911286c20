/*
 * Wraps standard output. The constructor switches to the alternate screen and hides the cursor,
 * and the destructor restores both. draw and the size queries go straight to the terminal on each
 * call.
 */
#include "tools/play/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The other screen and the cursor off; and back.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
constexpr char leave_sequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void write_all(const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, size);
        // An interrupted write is retried. Any other failure, or a write of zero bytes, abandons
        // the rest silently.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

winsize terminal_size()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    return size;
}

}  // namespace

TerminalScreen::TerminalScreen()
{
    // sizeof counts the closing NUL, which is not sent.
    write_all(enter_sequence, sizeof enter_sequence - 1);
}

TerminalScreen::~TerminalScreen()
{
    write_all(leave_sequence, sizeof leave_sequence - 1);
}

int TerminalScreen::width() const
{
    return terminal_size().ws_col;
}

int TerminalScreen::height() const
{
    return terminal_size().ws_row;
}

void TerminalScreen::draw(const std::string& frame)
{
    write_all(frame.data(), frame.size());
}

bool output_is_terminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

// Standard output as a full screen: the terminal's other screen, the cursor
// hidden, and each frame handed over in one write. Everything is put back
// when the object ends.
#pragma once

#include <string>

class TerminalScreen {
public:
    TerminalScreen();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // The terminal's size now, 80 x 24 when it does not say.
    int width() const;
    int height() const;
    // Writes the frame whole.
    void draw(const std::string& frame);
};

bool output_is_terminal();

/*
 * Scans the bytes once and turns each key into an action. Single keys go through the switch.
 * Escape sequences are read by skipping their parameters to the final byte, where only C and D
 * mean anything.
 */
#include "tools/play/player_keys.h"

#include <cctype>

namespace {

constexpr char escape = '\x1b';

}  // namespace

std::vector<PlayerAction> player_actions(const std::string& bytes)
{
    std::vector<PlayerAction> actions;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == escape) {
            // An ESC followed by any other byte is quit, and that byte is then read as a key on
            // its own.
            const bool sequence = i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
            if (!sequence) {
                actions.push_back(PlayerAction::quit);
                continue;
            }
            // A sequence's parameters are digits and ';', its last byte a letter or '~'.
            std::size_t end = i + 2;
            // For ESC [ 1 ; 5 C the scan stops at "C" and yields next_order. Other final bytes,
            // such as A, yield nothing.
            while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
                ++end;
            if (end < bytes.size() && bytes[end] == 'C')
                actions.push_back(PlayerAction::next_order);
            else if (end < bytes.size() && bytes[end] == 'D')
                actions.push_back(PlayerAction::previous_order);
            // Jumps to the final byte, which the loop's increment then passes over. A sequence cut
            // off at the end of the bytes is dropped whole.
            i = end;
            continue;
        }
        switch (byte) {
        case ' ':
            actions.push_back(PlayerAction::toggle_pause);
            break;
        case '+':
        case '=':
            actions.push_back(PlayerAction::louder);
            break;
        case '-':
        case '_':
            actions.push_back(PlayerAction::quieter);
            break;
        case '[':
            actions.push_back(PlayerAction::scroll_left);
            break;
        case ']':
        case '\t':
            actions.push_back(PlayerAction::scroll_right);
            break;
        case 'q':
        case 'Q':
            actions.push_back(PlayerAction::quit);
            break;
        default:
            break;
        }
    }
    return actions;
}

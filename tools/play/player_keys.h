// The keys of `songtool play`, from the bytes a terminal sends to what they ask for.
#pragma once

#include <string>
#include <vector>

enum class PlayerAction {
    toggle_pause,    // space
    previous_order,  // left arrow
    next_order,      // right arrow
    louder,          // + or =
    quieter,         // - or _
    scroll_left,     // [
    scroll_right,    // ] or Tab
    quit,            // q, Q or Escape
};

// The actions the bytes ask for, in order; bytes that are no key of the player
// are passed over. An Escape byte followed by '[' or 'O' starts a key's
// sequence (the arrows: ESC [ C, ESC [ D, or ESC O C, ESC O D); any other
// Escape, the last byte included, is the Escape key.
std::vector<PlayerAction> player_actions(const std::string& bytes);

// The keys, for the screen's last line and the help.
inline constexpr const char* player_keys_help =
    "space pause  <- -> order  + - volume  [ ] channels  q quit";

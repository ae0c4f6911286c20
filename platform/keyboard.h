// Waiting for the user to end the program.
#pragma once

// Returns when Escape is pressed.
// Linux: an Escape byte arrives on standard input, or SIGINT, SIGTERM or SIGHUP
// arrives. A terminal on standard input is put in non-canonical, no-echo mode
// for the wait and restored afterwards; the end of input does not end the wait.
// Windows: the system reports the Escape key down (asked every 5 ms).
void wait_for_escape();

// The text the player shows while its song loads.
#pragma once

// Prints the banner row by row, flushing after each, the last row without a line end.
void print_banner();

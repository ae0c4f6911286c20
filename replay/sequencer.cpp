#include "replay/sequencer.h"

void song_tick(Song*) {}

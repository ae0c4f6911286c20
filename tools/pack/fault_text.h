// What unpack found wrong with packed bytes, in words for a tool's fault line
// (the player itself carries no such texts).
#pragma once

#include "song/unpack.h"

const char* unpack_fault_text(UnpackFault fault);

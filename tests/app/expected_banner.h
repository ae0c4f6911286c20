// The banner the player prints, byte for byte.
#pragma once

// The tests compare the player's whole standard output with this text for exact equality, with or
// without a sound device or enough memory; its last line ends without a newline.
inline constexpr const char* expected_banner =
    "Song name:     Marigaunt\n"
    "Composed by:   Tamsel of Nightloom in 2005 :)\n"
    "Approx time:   1.19\n"
    "Size in kb:    31.7\n"
    "\n"
    "Released for the exe-music-newschool-compo at Korvanta 2005\n"
    "This is just for the kicks ! \n"
    "Made using a PC with Orbisone beta 0.80a,C++ and a packer\n"
    "\n"
    "Thanks to Pendrak for some code\n"
    "\n"
    "Contact: tamsel@nightloom.example\n"
    "Visit us at: http://www.nightloom.example/\n"
    "\n"
    "Let's get loaded.....";

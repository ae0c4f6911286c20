# Cross build for 32-bit Windows of the checks run under Wine: as the
# player's (mingw-i686.cmake), with the posix thread model's std::mutex that
# GoogleTest needs; linked statically, it leaves no threading DLL beside the
# programs either.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)

// A render's audio file as this build writes it: WAV or FLAC through
// libsndfile (sndfile_file.cpp), or, where there is no libsndfile, WAV by our
// own writer (wave_file_writer.cpp, in songtool.exe). The file is written
// under a temporary name beside its own, which it takes once complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AudioFile;

// Opens a file of 16-bit stereo at `rate` in the format the name's extension
// chooses. Null with one line naming the file when it cannot be written.
AudioFile* audio_file_open(const std::string& path, int rate, std::string& error);
// Interleaved frames, left sample first.
bool audio_file_write(AudioFile* file, const int16_t* frames, std::size_t count, std::string& error);
// Completes the file, which then takes its name, and releases it.
bool audio_file_finish(AudioFile* file, std::string& error);
// Releases an unfinished file and removes it.
void audio_file_discard(AudioFile* file);

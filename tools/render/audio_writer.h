// Where a render goes: a WAV or FLAC file, chosen by the name's extension
// (audio_file.h), or raw 16-bit little-endian stereo on standard output for
// the name "-". A file appears under its name only once it is complete; an
// unfinished one is removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AudioFile;

class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Stereo 16-bit at the given rate. On failure sets error to one line.
    bool open(const std::string& path, int rate, std::string& error);
    // Interleaved frames, left sample first.
    bool write(const int16_t* frames, std::size_t count, std::string& error);
    // Completes the output; a file then takes its name.
    bool finish(std::string& error);

private:
    static constexpr std::size_t stdout_chunk_bytes = 64 * 1024;
    bool flush_stdout(std::string& error);

    AudioFile* file_ = nullptr;
    bool to_stdout_ = false;
    std::vector<uint8_t> pending_;  // raw samples not yet written
};

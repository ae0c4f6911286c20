/*
 * Sends frames either to an AudioFile or, for the path "-", into pending_. flush_stdout writes
 * pending_ out once it holds 64 KiB, and again when finish is called. finish hands the file over
 * and forgets it, so the destructor discards only a file that was never finished.
 */
#include "tools/render/audio_writer.h"

#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <bit>
#include <cstring>

#include "platform/wave_out.h"
#include "tools/io/file_io.h"
#include "tools/render/audio_file.h"

// write copies the samples' bytes as they sit in memory, and those bytes are little-endian only on
// a little-endian machine.
static_assert(std::endian::native == std::endian::little, "raw output is the samples' own bytes");

// Raw samples go out in large writes: one per block would cost more in the
// system than rendering the block.
bool AudioWriter::flush_stdout(std::string& error)
{
    const int fault = write_fully(STDOUT_FILENO, pending_.data(), pending_.size());
    pending_.clear();
    if (fault) {
        // pending_ has already been cleared, so a failed flush drops its bytes.
        error = std::string("standard output: ") + std::strerror(fault);
        return false;
    }
    return true;
}

AudioWriter::~AudioWriter()
{
    if (file_)
        audio_file_discard(file_);
}

bool AudioWriter::open(const std::string& path, int rate, std::string& error)
{
    if (path == "-") {
#ifdef _WIN32
        // Samples are bytes, not text whose line ends the C runtime rewrites.
        _setmode(STDOUT_FILENO, _O_BINARY);
#endif
        to_stdout_ = true;
        return true;
    }
    file_ = audio_file_open(path, rate, error);
    return file_ != nullptr;
}

bool AudioWriter::write(const int16_t* frames, std::size_t count, std::string& error)
{
    if (to_stdout_) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(frames);
        pending_.insert(pending_.end(), bytes, bytes + count * wave_frame_bytes);
        return pending_.size() < stdout_chunk_bytes || flush_stdout(error);
    }
    return audio_file_write(file_, frames, count, error);
}

bool AudioWriter::finish(std::string& error)
{
    if (to_stdout_)
        return flush_stdout(error);
    AudioFile* const file = file_;
    file_ = nullptr;
    return audio_file_finish(file, error);
}

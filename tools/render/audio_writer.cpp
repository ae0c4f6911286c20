#include "tools/render/audio_writer.h"

#include <sndfile.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/shared_library.h"
#include "platform/wave_out.h"

static_assert(std::endian::native == std::endian::little, "raw output is the samples' own bytes");

// libsndfile is loaded when the first file is opened for writing, so that raw
// output and the other commands start without it and all it depends on. Its
// interface has been that of SNDFILE_1 since the first libsndfile.so.1.
#ifndef SNDFILE_1
#error "sndfile.h is not the interface of libsndfile.so.1"
#endif

// The functions used, of the types sndfile.h declares.
struct SndfileFunctions {
    decltype(&::sf_open_fd) sf_open_fd;
    decltype(&::sf_writef_short) sf_writef_short;
    decltype(&::sf_close) sf_close;
    decltype(&::sf_strerror) sf_strerror;
    decltype(&::sf_error_number) sf_error_number;
};

namespace {

const SndfileFunctions* load_libsndfile(std::string& reason)
{
    static SndfileFunctions functions;
    void* const library = load_shared_library("libsndfile.so.1", reason);
#define FIND(name) find_library_function(library, #name, functions.name, reason)
    const bool found = library && FIND(sf_open_fd) && FIND(sf_writef_short) && FIND(sf_close) && FIND(sf_strerror) &&
                       FIND(sf_error_number);
#undef FIND
    return found ? &functions : nullptr;
}

// Loaded by the first caller, once for the process; the reason of a failure
// is kept for the callers after it.
const SndfileFunctions* libsndfile(std::string& reason)
{
    static std::string failure;
    static const SndfileFunctions* const loaded = load_libsndfile(failure);
    reason = failure;
    return loaded;
}

bool has_extension(const std::string& path, const char* extension)
{
    const std::size_t length = std::strlen(extension);
    return path.size() > length && strcasecmp(path.c_str() + path.size() - length, extension) == 0;
}

}  // namespace

// Raw samples go out in large writes: one per block would cost more in the
// system than rendering the block.
bool AudioWriter::flush_stdout(std::string& error)
{
    const uint8_t* bytes = pending_.data();
    std::size_t left = pending_.size();
    pending_.clear();
    while (left > 0) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = std::string("standard output: ") + std::strerror(errno);
            return false;
        }
        bytes += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return true;
}

AudioWriter::~AudioWriter()
{
    if (file_) {
        sndfile_->sf_close(file_);
        unlink(temp_path_.c_str());
    }
}

bool AudioWriter::open(const std::string& path, int rate, std::string& error)
{
    path_ = path;
    if (path == "-") {
        to_stdout_ = true;
        return true;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    if (has_extension(path, ".wav")) {
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    } else if (has_extension(path, ".flac")) {
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    } else {
        error = path + ": the name must end in .wav or .flac (or be - for raw samples on standard output)";
        return false;
    }
    std::string reason;
    sndfile_ = libsndfile(reason);
    if (!sndfile_) {
        error = path + ": writing WAV or FLAC needs libsndfile, which could not be loaded (" + reason + ")";
        return false;
    }
    temp_path_ = path + ".XXXXXX";
    const int fd = mkstemp(temp_path_.data());
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    fchmod(fd, 0644);
    file_ = sndfile_->sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        error = path + ": " + sndfile_->sf_strerror(nullptr);
        unlink(temp_path_.c_str());
        return false;
    }
    return true;
}

bool AudioWriter::write(const int16_t* frames, std::size_t count, std::string& error)
{
    if (to_stdout_) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(frames);
        pending_.insert(pending_.end(), bytes, bytes + count * wave_frame_bytes);
        return pending_.size() < stdout_chunk_bytes || flush_stdout(error);
    }
    if (sndfile_->sf_writef_short(file_, frames, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
        error = path_ + ": " + sndfile_->sf_strerror(file_);
        return false;
    }
    return true;
}

bool AudioWriter::finish(std::string& error)
{
    if (to_stdout_)
        return flush_stdout(error);
    const int closed = sndfile_->sf_close(file_);
    file_ = nullptr;
    if (closed != 0 || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        error = path_ + ": " + (closed != 0 ? sndfile_->sf_error_number(closed) : std::strerror(errno));
        unlink(temp_path_.c_str());
        return false;
    }
    return true;
}

#include "tools/render/audio_writer.h"

#include <sndfile.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/wave_out.h"

static_assert(std::endian::native == std::endian::little, "raw output is the samples' own bytes");

namespace {

bool has_extension(const std::string& path, const char* extension)
{
    const std::size_t length = std::strlen(extension);
    return path.size() > length && strcasecmp(path.c_str() + path.size() - length, extension) == 0;
}

}  // namespace

AudioWriter::~AudioWriter()
{
    if (file_) {
        sf_close(file_);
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
    temp_path_ = path + ".XXXXXX";
    const int fd = mkstemp(temp_path_.data());
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    fchmod(fd, 0644);
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        error = path + ": " + sf_strerror(nullptr);
        unlink(temp_path_.c_str());
        return false;
    }
    return true;
}

bool AudioWriter::write(const int16_t* frames, std::size_t count, std::string& error)
{
    if (to_stdout_) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(frames);
        std::size_t left = count * wave_frame_bytes;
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
    if (sf_writef_short(file_, frames, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
        error = path_ + ": " + sf_strerror(file_);
        return false;
    }
    return true;
}

bool AudioWriter::finish(std::string& error)
{
    if (to_stdout_)
        return true;
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0 || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        error = path_ + ": " + (closed != 0 ? sf_error_number(closed) : std::strerror(errno));
        unlink(temp_path_.c_str());
        return false;
    }
    return true;
}

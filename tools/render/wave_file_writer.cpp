// WAV files by our own writer, for songtool.exe, which has no libsndfile:
// the header libsndfile writes, then the frames as they come. The header's
// sizes are filled in once the last frame is written.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/io/file_io.h"
#include "tools/render/audio_file.h"
#include "tools/render/wave_header.h"

// Writes a WAV file through a temporary file beside the target: audio_file_open writes a header
// with zero sizes, audio_file_write appends frames and counts their bytes, and audio_file_finish
// seeks back, rewrites the header with the final count, closes the file and renames it over the
// target. audio_file_discard closes and removes the temporary file instead. Finish and discard
// each take ownership of the AudioFile and delete it. Frames are written as their in-memory int16
// bytes, so the file's little-endian layout only holds on a little-endian host.
static_assert(std::endian::native == std::endian::little, "a WAV file holds the samples' own bytes");

// data_bytes counts the frame bytes accepted so far and becomes the header's size at finish;
// temp_path receives every byte until the rename.
struct AudioFile {
    int fd;
    uint32_t rate;
    uint64_t data_bytes;
    std::string path;
    std::string temp_path;
};

namespace {

constexpr std::size_t frame_bytes = 4;

// Always returns false, so callers can return or chain its result directly.
bool failed(AudioFile* file, int fault, std::string& error)
{
    error = file->path + ": " + std::strerror(fault);
    return false;
}

}  // namespace

AudioFile* audio_file_open(const std::string& path, int rate, std::string& error)
{
    if (!has_extension(path, ".wav")) {
        error = path + ": the name must end in .wav (or be - for raw samples on standard output); songtool.exe "
                       "writes no FLAC";
        return nullptr;
    }
    std::string temp_path;
    const int fd = create_file_beside(path, temp_path, error);
    if (fd < 0)
        return nullptr;
    // The header is written with a data size of 0 as a placeholder; if that write fails, discard
    // deletes both the struct and the temporary file.
    auto* file = new AudioFile{fd, static_cast<uint32_t>(rate), 0, path, temp_path};
    const auto header = wave_header(file->rate, 0);
    if (const int fault = write_fully(fd, header.data(), header.size())) {
        failed(file, fault, error);
        audio_file_discard(file);
        return nullptr;
    }
    return file;
}

bool audio_file_write(AudioFile* file, const int16_t* frames, std::size_t count, std::string& error)
{
    const uint64_t bytes = count * frame_bytes;
    // The limit is checked before writing so the header's 32-bit sizes cannot overflow: 4294967256
    // bytes, at 44100 frames of 4 bytes, is about 24347 seconds.
    if (file->data_bytes + bytes > wave_max_data_bytes) {
        error = file->path + ": a WAV file holds at most 4 GiB of samples; render fewer seconds";
        return false;
    }
    file->data_bytes += bytes;
    const int fault = write_fully(file->fd, frames, bytes);
    return !fault || failed(file, fault, error);
}

bool audio_file_finish(AudioFile* file, std::string& error)
{
    const std::unique_ptr<AudioFile> owned(file);
    const auto header = wave_header(file->rate, static_cast<uint32_t>(file->data_bytes));
    // lseek returns the new offset, so anything but 0 is a fault taken from errno; the first fault
    // wins, and close's error is kept only when nothing failed before it.
    int fault = lseek(file->fd, 0, SEEK_SET) != 0 ? errno : write_fully(file->fd, header.data(), header.size());
    if (close(file->fd) != 0 && !fault)
        fault = errno;
    if (fault) {
        // On any fault the target is left untouched and the partial temporary file is removed.
        unlink(file->temp_path.c_str());
        return failed(file, fault, error);
    }
    return rename_over(file->temp_path, file->path, error);
}

void audio_file_discard(AudioFile* file)
{
    const std::unique_ptr<AudioFile> owned(file);
    close(file->fd);
    unlink(file->temp_path.c_str());
}

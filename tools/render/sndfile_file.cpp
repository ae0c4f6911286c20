// Audio files through libsndfile: WAV and FLAC.
#include <sndfile.h>
#include <unistd.h>

#include <memory>

#include "platform/shared_library.h"
#include "tools/io/file_io.h"
#include "tools/render/audio_file.h"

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

struct AudioFile {
    const SndfileFunctions* sndfile;
    SNDFILE* handle;
    std::string path;
    std::string temp_path;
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

}  // namespace

AudioFile* audio_file_open(const std::string& path, int rate, std::string& error)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    if (has_extension(path, ".wav")) {
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    } else if (has_extension(path, ".flac")) {
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    } else {
        error = path + ": the name must end in .wav or .flac (or be - for raw samples on standard output)";
        return nullptr;
    }
    std::string reason;
    const SndfileFunctions* const sndfile = libsndfile(reason);
    if (!sndfile) {
        error = path + ": writing WAV or FLAC needs libsndfile, which could not be loaded (" + reason + ")";
        return nullptr;
    }
    std::string temp_path;
    const int fd = create_file_beside(path, temp_path, error);
    if (fd < 0)
        return nullptr;
    SNDFILE* const handle = sndfile->sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!handle) {
        // libsndfile has closed the descriptor.
        error = path + ": " + sndfile->sf_strerror(nullptr);
        unlink(temp_path.c_str());
        return nullptr;
    }
    return new AudioFile{sndfile, handle, path, temp_path};
}

bool audio_file_write(AudioFile* file, const int16_t* frames, std::size_t count, std::string& error)
{
    if (file->sndfile->sf_writef_short(file->handle, frames, static_cast<sf_count_t>(count)) !=
        static_cast<sf_count_t>(count)) {
        error = file->path + ": " + file->sndfile->sf_strerror(file->handle);
        return false;
    }
    return true;
}

bool audio_file_finish(AudioFile* file, std::string& error)
{
    const std::unique_ptr<AudioFile> owned(file);
    if (const int closed = file->sndfile->sf_close(file->handle)) {
        error = file->path + ": " + file->sndfile->sf_error_number(closed);
        unlink(file->temp_path.c_str());
        return false;
    }
    return rename_over(file->temp_path, file->path, error);
}

void audio_file_discard(AudioFile* file)
{
    const std::unique_ptr<AudioFile> owned(file);
    file->sndfile->sf_close(file->handle);
    unlink(file->temp_path.c_str());
}

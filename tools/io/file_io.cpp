#include "tools/io/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file);
    const int read_errno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": " + std::strerror(read_errno);
        return false;
    }
    return true;
}

bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string& error, unsigned mode)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, mode & ~mask);

    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    int fault = 0;
    while (done < size && !fault) {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno != EINTR)
            fault = errno;
        else if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
    }
    if (close(fd) != 0 && !fault)
        fault = errno;
    if (!fault && std::rename(temp.c_str(), path.c_str()) != 0)
        fault = errno;
    if (fault) {
        unlink(temp.c_str());
        error = path + ": " + std::strerror(fault);
        return false;
    }
    return true;
}

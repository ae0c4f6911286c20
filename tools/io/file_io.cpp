/*
 * Small file helpers for the tools: reading a whole file into memory, and replacing a file by
 * writing a temporary file beside it and renaming it over the target. A failed write removes the
 * temporary and leaves the target as it was. Errors come back as one line, the path followed by
 * the system's reason, while write_fully returns an errno value, 0 meaning success.
 */
#include "tools/io/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Read in place, the whole size at once where the file tells it; then on
    // in chunks for what a file that grows, or a pipe, has beyond it.
    struct stat status {};
    // Only a regular file with a known size is pre-sized. Pipes and empty stat sizes start at zero
    // and are filled by the chunk loop.
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = std::fread(bytes.data(), 1, bytes.size(), file);
    // Shrinks the vector if fewer bytes arrived than the stat size promised.
    bytes.resize(filled);
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file);
    // errno is saved before fclose, which may change it.
    const int read_errno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": " + std::strerror(read_errno);
        return false;
    }
    return true;
}

int create_file_beside(const std::string& path, std::string& temp_path, std::string& error, unsigned mode)
{
    // mkstemp opens the file in binary mode on Windows as well.
    temp_path = path + ".XXXXXX";
    // mkstemp replaces the XXXXXX suffix in place with a unique name and creates the file.
    const int fd = mkstemp(temp_path.data());
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    // mkstemp makes the file private; give it the usual permissions.
    const auto mask = umask(0);
    umask(mask);
    std::error_code ignored;
    // A failure here is ignored; the file then keeps the permissions mkstemp gave it.
    std::filesystem::permissions(temp_path, std::filesystem::perms(mode & ~unsigned(mask)), ignored);
    return fd;
}

int write_fully(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const auto wrote = write(fd, bytes, size);
        // A write interrupted by a signal is retried.
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as EIO, so the loop cannot spin forever.
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

bool rename_over(const std::string& temp_path, const std::string& path, std::string& error)
{
    // std::rename refuses to replace a file on Windows; this one does not.
    std::error_code fault;
    std::filesystem::rename(temp_path, path, fault);
    if (fault) {
        unlink(temp_path.c_str());
        error = path + ": " + fault.message();
        return false;
    }
    return true;
}

bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string& error, unsigned mode)
{
    std::string temp;
    const int fd = create_file_beside(path, temp, error, mode);
    if (fd < 0)
        return false;
    int fault = write_fully(fd, data, size);
    // A close error counts only when the write itself succeeded, so the first cause is the one
    // reported.
    if (close(fd) != 0 && !fault)
        fault = errno;
    if (fault) {
        unlink(temp.c_str());
        error = path + ": " + std::strerror(fault);
        return false;
    }
    return rename_over(temp, path, error);
}

bool has_extension(std::string_view path, std::string_view extension)
{
    // The path must be longer than the extension, so ".xm" alone does not match. The comparison
    // ignores case, so "SONG.XM" matches ".xm".
    if (path.size() <= extension.size())
        return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

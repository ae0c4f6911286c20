// A private folder for a test's files, removed with everything in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file in the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file in the folder and returns its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // The names of the files in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::string& path);

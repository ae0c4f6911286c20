// Little-endian reads from untrusted input that never leave it: whatever lies
// outside throws an InputFault instead of being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "song/bytes.h"
#include "song/input_fault.h"

class ByteReader {
public:
    // `input` names the whole in faults, as in "the image ends inside ...".
    ByteReader(const uint8_t* data, std::size_t size, const char* input) : data_(data), size_(size), input_(input) {}

    std::size_t size() const { return size_; }

    [[noreturn]] static void fail(std::size_t offset, std::string message)
    {
        throw InputFault{offset, std::move(message)};
    }

    // Fails unless `bytes` bytes from offset lie inside the input, naming
    // what would have been there: `what` followed by `of` ("the cells of ",
    // "pattern 3"). The text is put together only for a fault: a walk asks
    // this for every cell.
    void need(std::size_t offset, std::size_t bytes, std::string_view what, std::string_view of = {}) const
    {
        if (offset > size_ || bytes > size_ - offset)
            fail(offset, "the " + std::string(input_) + " ends inside " + std::string(what) + std::string(of) + " (" +
                             std::to_string(bytes) + " bytes needed, " +
                             std::to_string(offset > size_ ? 0 : size_ - offset) + " left)");
    }

    // The `bytes` bytes from offset. A walk makes sure of each section with
    // need first, which names it in the fault; this check only keeps a walk
    // that did not from reading outside.
    const uint8_t* at(std::size_t offset, std::size_t bytes) const
    {
        need(offset, bytes, "a field");
        return data_ + offset;
    }

    uint8_t u8(std::size_t offset) const { return *at(offset, 1); }
    uint16_t u16(std::size_t offset) const { return read_u16(at(offset, 2)); }
    uint32_t u32(std::size_t offset) const { return read_u32(at(offset, 4)); }

private:
    const uint8_t* data_;
    std::size_t size_;
    const char* input_;
};

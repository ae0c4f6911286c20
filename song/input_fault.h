// What is wrong with a file a user hands in, a song image or a module: the
// byte offset where the problem lies and a sentence saying what it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

struct InputFault {
    std::size_t offset;   // byte offset of the faulty field in the input
    std::string message;  // a plain sentence saying what is wrong
};

// The one line a tool prints for the fault: "PATH: offset N: what is wrong".
inline std::string fault_line(const std::string& path, const InputFault& fault)
{
    return path + ": offset " + std::to_string(fault.offset) + ": " + fault.message;
}

// The readers of untrusted input walk it and throw the first fault they meet;
// this runs such a walk and returns that fault, or nothing when the input is
// good.
template <typename Walk>
std::optional<InputFault> first_fault(Walk&& walk)
{
    try {
        std::forward<Walk>(walk)();
    } catch (InputFault& fault) {
        return std::move(fault);
    }
    return std::nullopt;
}

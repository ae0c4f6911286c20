// Libraries that only some runs need, loaded when first needed rather than
// when the program starts: a run that never needs one never pays for loading
// it and everything it depends on.
#pragma once

#include <string>

// Loads a library by its file name (its soname, e.g. "libsndfile.so.1"). It
// stays loaded until the process ends, since the functions found in it may be
// in use until then. Null, with the system's reason in reason, when it cannot
// be loaded.
void* load_shared_library(const char* file_name, std::string& reason);

// The address of the library's symbol of that name; null, with the system's
// reason in reason, when it has none.
void* shared_library_symbol(void* library, const char* name, std::string& reason);

// Sets function to the library's function of that name, of the type its header
// declares; false when the library has none.
template <typename Function>
bool find_library_function(void* library, const char* name, Function*& function, std::string& reason)
{
    function = reinterpret_cast<Function*>(shared_library_symbol(library, name, reason));
    return function != nullptr;
}

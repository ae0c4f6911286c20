#include "platform/shared_library.h"

#include <dlfcn.h>

namespace {

// dlerror's text is that of the last failure on this thread.
void take_reason(std::string& reason)
{
    const char* text = dlerror();
    reason = text ? text : "unknown error";
}

}  // namespace

void* load_shared_library(const char* file_name, std::string& reason)
{
    // Its symbols stay its own (RTLD_LOCAL): they are reached through
    // shared_library_symbol only and never replace the program's.
    void* library = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        take_reason(reason);
    return library;
}

void* shared_library_symbol(void* library, const char* name, std::string& reason)
{
    void* symbol = dlsym(library, name);
    if (!symbol)
        take_reason(reason);
    return symbol;
}

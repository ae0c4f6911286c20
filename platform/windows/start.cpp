#include <cstddef>
#include <cstdlib>

int main();

extern "C" {

// The table of static constructors the linker gathers: its first entry is a
// count or -1, the constructors follow, a null pointer ends them.
extern void (*__CTOR_LIST__[])();

// GCC has main call __main first, to run the static constructors (in the
// order the C runtime runs them: last first). The player registers no
// destructors, which would need atexit, so this replaces the runtime's.
void __main()
{
    std::size_t count = 0;
    while (__CTOR_LIST__[count + 1])
        ++count;
    for (std::size_t i = count; i > 0; --i)
        __CTOR_LIST__[i]();
}

// The Windows program's entry point (the linker's default name for a console
// program), in place of the C runtime's start-up: msvcrt.dll readies its own
// standard streams, in text mode, and the player takes no arguments and needs
// no thread-local storage, exception handlers or relocations at run time.
// exit flushes the streams and ends the process with main's status. Windows
// enters with the stack aligned to 4 bytes; the SSE code expects 16.
__attribute__((force_align_arg_pointer, noreturn)) void mainCRTStartup()
{
    std::exit(main());
}

}

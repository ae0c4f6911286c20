// Shows what the loader did for the program's thread-local storage: the value
// each thread finds in its copy of the TLS template, and the reasons the TLS
// callbacks were called with, in order. Run packed by exepack and as linked,
// it must print the same.
#include <windows.h>

#include <cstdio>

extern "C" {
// The C runtime's start of the TLS template, and the index the loader gives it.
extern char _tls_start;
extern ULONG _tls_index;
}

namespace {

// In the template, between the C runtime's markers (.tls and .tls$ZZZ, which the
// linker sorts by name).
[[gnu::section(".tls$PROBE")]] unsigned template_value = 0x5eed1e55;

char reasons[16];
volatile LONG reason_count;

unsigned thread_value()
{
    char* const* blocks;  // the thread's TLS blocks, from its thread information block
    asm("movl %%fs:0x2c, %0" : "=r"(blocks));
    return *reinterpret_cast<const unsigned*>(blocks[_tls_index] +
                                              (reinterpret_cast<char*>(&template_value) - &_tls_start));
}

void NTAPI note_reason(PVOID, DWORD reason, PVOID)
{
    const LONG at = InterlockedIncrement(&reason_count) - 1;
    if (at < static_cast<LONG>(sizeof reasons) - 1)
        reasons[at] = static_cast<char>('0' + reason);
}

DWORD WINAPI read_in_thread(LPVOID value)
{
    *static_cast<unsigned*>(value) = thread_value();
    return 0;
}

}  // namespace

// Among the C runtime's callbacks, which the TLS directory lists.
extern "C" [[gnu::section(".CRT$XLP"), gnu::used]] const PIMAGE_TLS_CALLBACK probe_tls_callback = note_reason;

int main()
{
    unsigned in_thread = 0;
    const HANDLE thread = CreateThread(nullptr, 0, read_in_thread, &in_thread, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::printf("main thread %08x, new thread %08x, callbacks %s\n", thread_value(), in_thread, reasons);
    return 0;
}

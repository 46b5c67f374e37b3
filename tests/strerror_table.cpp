// Writes, one line each, the name of each error number that the process tests
// expect a reason for and the target C library's strerror for it, so that the
// tests expect the words that the program will print.

#include <cerrno>
#include <cstdio>
#include <cstring>

int main()
{
    struct Error {
        const char* name;
        int number;
    };
    const Error errors[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EBADF", EBADF},
        {"EPIPE", EPIPE},   {"EFBIG", EFBIG},
#ifdef EDQUOT // POSIX, not C: Windows has none
        {"EDQUOT", EDQUOT},
#endif
    };
    for (const Error& error : errors) {
        (void)std::printf("%s %s\n", error.name, std::strerror(error.number));
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

// Writes to the file FILE, one line each, the name of each error number that
// the process tests expect a reason for and the target C library's strerror
// for it, so that the tests expect the words that the program will print.
//
//   usage: strerror_table FILE

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        (void)std::fputs("usage: strerror_table FILE\n", stderr);
        return 2;
    }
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
    // Binary, so that Windows writes no carriage returns.
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool written = true;
    for (const Error& error : errors) {
        written = written && std::fprintf(file, "%s %s\n", error.name,
                                          std::strerror(error.number)) > 0;
    }
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

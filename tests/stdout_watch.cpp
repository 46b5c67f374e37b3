// A library to preload into the program (LD_PRELOAD, glibc): it watches the C
// library's standard output stream and logs, one line each, its close
// ("closed") and every later call on it by the stdio functions through which
// C++'s streams write. Using a closed FILE is undefined in C, so after
// "closed" nothing may be logged. The log is the file STDOUT_WATCH_LOG names.

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

FILE* closedStdout = nullptr;

void note(const char* name)
{
    const char* path = std::getenv("STDOUT_WATCH_LOG");
    if (path == nullptr) {
        return;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        return;
    }
    // A line that cannot be logged ends the process, which fails its test.
    const std::string line = std::string(name) + '\n';
    if (write(fd, line.data(), line.size()) !=
        static_cast<ssize_t>(line.size())) {
        std::abort();
    }
    close(fd);
}

// The C library's own definition of the function NAME, of type F.
template <class F> F real(const char* name)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void watch(FILE* stream, const char* name)
{
    if (stream != nullptr && stream == closedStdout) {
        note(name);
    }
}

} // namespace

extern "C" {

int fclose(FILE* stream)
{
    watch(stream, "fclose");
    const bool isStdout = stream == stdout;
    const int result = real<int (*)(FILE*)>("fclose")(stream);
    if (isStdout) {
        closedStdout = stream;
        note("closed");
    }
    return result;
}

int fflush(FILE* stream)
{
    watch(stream, "fflush");
    return real<int (*)(FILE*)>("fflush")(stream);
}

// Its parameters are named as glibc's declaration names them.
size_t fwrite(const void* ptr, size_t size, size_t n, FILE* s)
{
    watch(s, "fwrite");
    using Fwrite = size_t (*)(const void*, size_t, size_t, FILE*);
    return real<Fwrite>("fwrite")(ptr, size, n, s);
}

int putc(int c, FILE* stream)
{
    watch(stream, "putc");
    return real<int (*)(int, FILE*)>("putc")(c, stream);
}

int fputc(int c, FILE* stream)
{
    watch(stream, "fputc");
    return real<int (*)(int, FILE*)>("fputc")(c, stream);
}

wint_t putwc(wchar_t c, FILE* stream)
{
    watch(stream, "putwc");
    return real<wint_t (*)(wchar_t, FILE*)>("putwc")(c, stream);
}

} // extern "C"

// Throws and catches, linked as hi-there is: a static link whose start files
// leave the unwinder to find the unwind tables must still catch. Prints
// "caught" and exits 0 if it did; a failed unwind aborts instead.
#include <cstdio>
#include <stdexcept>

namespace {
[[noreturn]] void thrower()
{
    throw std::runtime_error("thrown");
}
} // namespace

int main()
{
    try {
        thrower();
    }
    catch (const std::runtime_error&) {
        return std::fputs("caught", stdout) >= 0 ? 0 : 1;
    }
    return 1;
}

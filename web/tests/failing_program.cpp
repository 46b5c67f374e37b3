// A WASI program that fails, for the web page's tests to swap in for
// hi-there: built with FAIL_BY_trap it traps; with FAIL_BY_exit it writes a
// message to standard error and exits 1.
#include <cstdio>

int main()
{
#ifdef FAIL_BY_trap
    __builtin_trap();
#else
    return std::fputs("failing on purpose\n", stderr) < 0 ? 2 : 1;
#endif
}

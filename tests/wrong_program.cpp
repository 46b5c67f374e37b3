// Programs that are hi-there but for one fault each, which the test
// harnesses must reject (tests/harness_test.sh): a macro names the fault.
#include <cstdio>

#if defined(WRONG_LOOP) // printArray a loop, where clang's build keeps a call
void printArray(char* str, int x);
void printArray(char* str, int x)
{
    for (; str[x] != '\0'; ++x) {
        std::putchar(str[x]);
        std::putchar(',');
    }
}
#endif

int main()
{
#if defined(WRONG_BYTES) // the last comma missing
    std::fputs("H,i, ,t,h,e,r,e,!", stdout);
#elif defined(WRONG_LINE_END) // a line end after the bytes
    std::fputs("H,i, ,t,h,e,r,e,!,\n", stdout);
#elif defined(WRONG_STDERR)   // a note on standard error
    std::fputs("H,i, ,t,h,e,r,e,!,", stdout);
    std::fputs("note\n", stderr);
#elif defined(WRONG_STATUS)   // the right bytes, and status 1
    std::fputs("H,i, ,t,h,e,r,e,!,", stdout);
    return 1;
#elif defined(WRONG_LOOP)
    char text[] = "Hi there!";
    printArray(text, 0);
#endif
    return 0;
}

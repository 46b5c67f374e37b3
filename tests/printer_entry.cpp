// main.cpp, its main renamed (the test runner has its own), and the one way
// the unit tests call printArray: with a char* and an int. Compiled here,
// beside main.cpp's own declarations, the call takes whatever parameters
// accept those, printArray(const char*, int) among them.

// main.cpp is the whole program, with no header to include in its place.
#define main hiThereMain
#include "../main.cpp" // NOLINT(bugprone-suspicious-include)
#undef main

void printArrayUnderTest(char* str, int x)
{
    printArray(str, x);
}

// hi-there: writes "H,i, ,t,h,e,r,e,!," to standard output, each character of
// "Hi there!" followed by a comma, by recursion over an index into the array.
// Exits 0, or 1 with a message on standard error if the text can't be written.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

using namespace std;

void printArray(char* str, int x);

int main()
{
    char myString[] = "Hi there!";
    printArray(myString, 0);

    // With cout synchronised with C's stdio, as it is by default, the text
    // now waits in the C library's buffer for standard output. Flush it and
    // close standard output here, where a failure can be reported, rather than
    // at exit, where it would be lost unseen. Some file systems (NFS, say)
    // report a failed write only when the file is closed, so the close is
    // checked too.
    const bool written = cout.flush() && fclose(stdout) == 0;
    const int error = errno; // the reason, before writing can change it

    // C forbids any use of a closed FILE, yet at exit the streams' teardown
    // flushes cout and wcout, which write through stdout; so detach them.
    cout.rdbuf(nullptr);
    wcout.rdbuf(nullptr);

    if (!written) {
        cerr << "hi-there: write error: " << strerror(error) << '\n';
        return 1;
    }
    return 0;
}

// Writes str[x], str[x + 1], ... each followed by a comma, up to the first NUL.
// Each call handles one index and hands the next one to itself, so the
// characters come out in order and the NUL ends the chain.
void printArray(char* str, int x)
{
    if (str[x] == '\0') {
        return;
    }
    cout << str[x] << ",";
    printArray(str, x + 1);
}

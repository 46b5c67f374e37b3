// Counts down by twos and stops the program with abort once it passes
// zero: from 5 it does, and the numbers put into the stream never reach
// the output, as abort does not flush it.
#include <cstdlib>
#include <iostream>

int countDown(int n)
{
    if (n < 0) {
        std::abort();
    }
    if (n == 0) {
        return 0;
    }
    std::cout << n << ' ';
    return countDown(n - 2);
}

int main()
{
    std::cout << countDown(5) << '\n';
    return 0;
}

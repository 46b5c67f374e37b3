// Counts to 3,000, a number a line: the steps stop at their limit, long
// before the end.
#include <iostream>

int main()
{
    for (int i = 1; i <= 3000; ++i) {
        std::cout << i << '\n';
    }
    return 0;
}

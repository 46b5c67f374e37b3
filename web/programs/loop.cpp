// A loop in place of recursion: the squares of 1 to 4, added up.
#include <iostream>

int main()
{
    int total = 0;
    for (int i = 1; i <= 4; ++i) {
        total += i * i;
    }
    std::cout << total << '\n';
    return 0;
}

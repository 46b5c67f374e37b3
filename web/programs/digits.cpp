// Digits: how many digits a number has, by recursion: one more than the
// number has without its last digit. The output is one byte, with no line
// end.
#include <iostream>

int digits(int n)
{
    if (n < 10) {
        return 1;
    }
    return 1 + digits(n / 10);
}

int main()
{
    std::cout << digits(4096);
    return 0;
}

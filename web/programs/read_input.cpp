// The sum of the digits of each number read from standard input, until a
// read meets its end.
#include <iostream>

int digitSum(int n)
{
    if (n < 10) {
        return n;
    }
    return n % 10 + digitSum(n / 10);
}

int main()
{
    int n = 0;
    while (std::cin >> n) {
        std::cout << n << ": " << digitSum(n) << '\n';
    }
    return 0;
}

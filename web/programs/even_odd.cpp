// Mutual recursion: a number is even if the one before it is odd.
#include <iostream>

bool isOdd(int n);

bool isEven(int n)
{
    if (n == 0) {
        return true;
    }
    return isOdd(n - 1);
}

bool isOdd(int n)
{
    if (n == 0) {
        return false;
    }
    return isEven(n - 1);
}

int main()
{
    std::cout << std::boolalpha << isEven(3) << '\n';
    return 0;
}

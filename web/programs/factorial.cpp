// Factorial: n! = n * (n - 1)!, and 1! = 1.
#include <iostream>

int factorial(int n)
{
    if (n <= 1) {
        return 1;
    }
    int rest = factorial(n - 1);
    return n * rest;
}

int main()
{
    int result = factorial(4);
    std::cout << result << '\n';
    return 0;
}

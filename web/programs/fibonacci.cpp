// Fibonacci numbers, each the sum of the two before it: two recursive calls.
#include <iostream>

int fibonacci(int n)
{
    if (n < 2) {
        return n;
    }
    return fibonacci(n - 1) + fibonacci(n - 2);
}

int main()
{
    std::cout << fibonacci(4) << '\n';
    return 0;
}

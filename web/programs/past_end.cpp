// A sum whose base case comes one element late: it reads numbers[4] of a
// 4-element array, past its end, and what it adds there is undefined.
#include <iostream>

int sum(const int* numbers, int count, int i)
{
    if (i > count) {
        return 0;
    }
    return numbers[i] + sum(numbers, count, i + 1);
}

int main()
{
    int numbers[4] = {1, 2, 3, 4};
    int total = sum(numbers, 4, 0);
    std::cout << (total != 0 ? "summed" : "none") << '\n';
    return 0;
}

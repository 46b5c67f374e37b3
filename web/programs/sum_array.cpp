// The sum of an int array, through a pointer to its first element.
#include <iostream>

int sum(const int* numbers, int count)
{
    if (count == 0) {
        return 0;
    }
    return numbers[0] + sum(numbers + 1, count - 1);
}

int main()
{
    int numbers[] = {3, 1, 4, 1, 5};
    std::cout << sum(numbers, 5) << '\n';
    return 0;
}

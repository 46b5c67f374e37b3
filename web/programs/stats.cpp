// Counts and totals an array's numbers into a struct passed by reference.
#include <iostream>

struct Stats {
    int count;
    int total;
};

void add(const int* numbers, int n, Stats& stats)
{
    // A teacher's one-line base case, as written in class.
    // clang-format off
    if (n == 0) return;  // NOLINT(readability-braces-around-statements)
    // clang-format on
    stats.count++;
    stats.total += numbers[n - 1];
    add(numbers, n - 1, stats);
}

int main()
{
    int numbers[3] = {2, 7, 1};
    int tmp[3];
    for (int i = 0; i < 3; i++) {
        tmp[i] = numbers[i] * 2;
    }
    Stats stats{0, 0};
    add(tmp, 3, stats);
    std::cout << stats.count << " " << stats.total << '\n';
    return 0;
}

// A recursion 30 calls deep: the step view folds the frames between the
// newest 20 and the oldest 2.
#include <iostream>

int countDown(int n)
{
    if (n == 0) {
        return 0;
    }
    return 1 + countDown(n - 1);
}

int main()
{
    std::cout << countDown(30) << '\n';
    return 0;
}

// Binary search: look at the middle of a sorted array, then at one half.
#include <iostream>

int find(const int* sorted, int low, int high, int wanted)
{
    if (low > high) {
        return -1;
    }
    int middle = (low + high) / 2;
    if (sorted[middle] == wanted) {
        return middle;
    }
    if (sorted[middle] < wanted) {
        return find(sorted, middle + 1, high, wanted);
    }
    return find(sorted, low, middle - 1, wanted);
}

int main()
{
    int sorted[] = {2, 3, 5, 7, 11, 13, 17};
    std::cout << find(sorted, 0, 6, 11) << '\n';
    return 0;
}

// The sum of a vector's numbers, from index i to its end.
#include <iostream>
#include <vector>

int sum(const std::vector<int>& v, int i)
{
    if (i == (int)v.size()) {
        return 0;
    }
    return v[i] + sum(v, i + 1);
}

int main()
{
    std::vector<int> v = {4, 8, 15};
    std::cout << sum(v, 0) << '\n';
    return 0;
}

// A loop in place of recursion: the squares of 1 to 4, added up, the last
// one kept in a struct, which the steps do not show inside.
#include <iostream>

struct Square {
    int side;
    int area;
};

int main()
{
    int total = 0;
    Square last = {0, 0};
    for (int i = 1; i <= 4; ++i) {
        last = {i, i * i};
        total += last.area;
    }
    std::cout << total << ' ' << last.side << '\n';
    return 0;
}

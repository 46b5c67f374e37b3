// Counts a grid's marked cells by a recursion over its rows, with an enum
// class, a std::array and a char among the values it keeps.
#include <array>
#include <iostream>

enum class Mark { empty, wall };

int marked(const Mark grid[2][3], int row)
{
    if (row == 2) {
        return 0;
    }
    int here = 0;
    for (int column = 0; column < 3; column++) {
        if (grid[row][column] == Mark::wall) {
            here++;
        }
    }
    return here + marked(grid, row + 1);
}

int main()
{
    Mark grid[2][3] = {{Mark::wall, Mark::empty, Mark::wall},
                       {Mark::empty, Mark::wall, Mark::empty}};
    std::array<char, 3> name = {'a', 'b', 'c'};
    bool done = marked(grid, 0) == 3;
    std::cout << name[0] << (done ? " yes" : " no") << '\n';
    return 0;
}

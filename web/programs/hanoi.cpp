// The towers of Hanoi with three discs: move the two above out of the way,
// move the largest, then move the two back on top of it.
#include <iostream>

void move(int discs, char from, char to, char spare)
{
    if (discs == 0) {
        return;
    }
    move(discs - 1, from, spare, to);
    std::cout << from << to << ' ';
    move(discs - 1, spare, to, from);
}

int main()
{
    move(3, 'A', 'C', 'B');
    std::cout << '\n';
    return 0;
}

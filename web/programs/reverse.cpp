// Reverses a string in place: swap the ends, then reverse what is between.
#include <iostream>

void reverse(char* text, int first, int last)
{
    if (first >= last) {
        return;
    }
    char kept = text[first];
    text[first] = text[last];
    text[last] = kept;
    reverse(text, first + 1, last - 1);
}

int main()
{
    char word[] = "stressed";
    reverse(word, 0, 7);
    std::cout << word << '\n';
    return 0;
}

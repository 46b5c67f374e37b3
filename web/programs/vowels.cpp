// How many vowels a word has, counted one character at a time.
#include <iostream>
#include <string>

int vowels(const std::string& word, int i)
{
    if (i == (int)word.size()) {
        return 0;
    }
    bool vowel =
        word[i] == 'a' || word[i] == 'e' || word[i] == 'i' || word[i] == 'o';
    return (vowel ? 1 : 0) + vowels(word, i + 1);
}

int main()
{
    std::string word = "idea";
    std::cout << word << " has " << vowels(word, 0) << " vowels\n";
    return 0;
}

// A linked list made with new, printed by a recursion along its nodes.
#include <cstdio>

struct Node {
    int value;
    Node* next;
};

enum Colour { red, green };
int calls = 0;

void print(const Node* node)
{
    calls++;
    if (node == nullptr) {
        return;
    }
    std::printf("%d ", node->value);
    // (The analyzer takes new Node{...}'s next for unset.)
    print(node->next); // NOLINT(clang-analyzer-core.CallAndMessage)
}

int main()
{
    Node* third = new Node{3, nullptr};
    Node* second = new Node{2, third};
    Node* first = new Node{1, second};
    Colour colour = green;
    bool done = false;
    print(first);
    // first and second are never deleted: the step view counts them.
    delete third; // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
    done = true;
    std::printf("\n%d calls, colour %d, done %d\n", calls, colour,
                done ? 1 : 0);
    return 0;
}

// The sum and the height of a binary tree made with new, each by a
// recursion that stops at a null child.
#include <iostream>

struct Node {
    int value;
    Node* left;
    Node* right;
};

int sum(const Node* node)
{
    if (node == nullptr) {
        return 0;
    }
    return node->value + sum(node->left) + sum(node->right);
}

int height(const Node* node)
{
    static int visits = 0;
    visits++;
    if (node == nullptr) {
        return 0;
    }
    int left = height(node->left);
    int right = height(node->right);
    return 1 + (left > right ? left : right);
}

int main()
{
    Node* left = new Node{3, nullptr, nullptr};
    Node* root = new Node{5, left, new Node{8, nullptr, nullptr}};
    // (The analyzer takes new Node{...}'s left for unset.)
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
    root->left->left = new Node{1, nullptr, nullptr};
    std::cout << sum(root) << ' ' << height(root) << '\n';
    delete root->left->left;
    delete root->left;
    delete root->right;
    delete root;
    return 0;
}

#include <cstdio>

int main() {
    std::puts("Renovo");
    return 0;
}

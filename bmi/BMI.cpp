#include <cstdio>

int main() {
    std::puts("BMI");
    return 0;
}

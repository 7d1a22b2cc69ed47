// The allocation yardstick: a C++ program that only writes one line.
#include <iostream>

int main() {
    std::cout << "one line\n" << std::flush;
}

// Prints the size of a pointer in bytes: 4 from a 32-bit build, 8 from a
// 64-bit one. The Windows test stage reads it to know that Wine ran the
// program, and in the mode asked for, before any suite counts.
#include <cstdio>

int main() {
  std::printf("%u\n", static_cast<unsigned>(sizeof(void*)));
  return 0;
}

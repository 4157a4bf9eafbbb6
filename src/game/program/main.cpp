// The game program. It reads no command-line options.
#include <cstdio>

int main() {
  std::printf("Sorvane: the game window is not built yet.\n");
  return 0;
}

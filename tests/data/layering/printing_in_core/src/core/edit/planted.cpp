// A core operation that prints. Mentions in comments (printf("x")) and in texts do not count.
#include <cstdio>

const char* kHelp = "std::cout << printf(\"x\")";

void edit(int n) {
  if (n < 0) {
    fprintf(stderr, "negative: %d\n", n);
  }
}

// Process entry. The command line is handled by the shell; until the windowed program exists,
// running without `--export` says so.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc <= 1) {
    std::fprintf(stderr, "quarrend: no window yet; use --export PROJECT OUT\n");
    return 2;
  }
  std::fprintf(stderr, "quarrend: unknown arguments\n");
  return 2;
}

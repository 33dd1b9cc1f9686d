// The log may write to the terminal.
#include <cstdio>

void log_line(const char* text) { std::fprintf(stderr, "%s\n", text); }

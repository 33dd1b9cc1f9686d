// The first-frame benchmark's floor as a process of its own: a bare GLFW + Dear ImGui window with
// the program's window hints, which prints the steady clock's reading at its first frame, drawn but
// not yet shown. It is a small executable of its own, linked with only what that window needs, so
// that its start is a bare window's: the benchmark's own binary carries the whole program's
// libraries, whose loading alone takes some 20 ms that no bare window pays.
#include <chrono>
#include <cstdio>

#include "bare_window.hpp"

int main() {
  quarrend::bench::BareWindow bare;
  if (!bare.open()) return 1;
  bare.draw("first frame");
  const double at =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  bare.swap();
  std::printf("\nui_at_seconds=%.9f\nshown_at_seconds=%.9f\n", at, at);
  std::fflush(stdout);
  return 0;
}

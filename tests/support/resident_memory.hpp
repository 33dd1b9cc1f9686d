// This process's resident memory as the kernel counts it (VmRSS, and its peak VmHWM): what a memory
// group limits, drivers' and libraries' allocations included. Linux only; zeros elsewhere.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace quarrend::test {

struct Resident {
  uint64_t now = 0, peak = 0;  // bytes
};

inline Resident resident_memory() {
  std::ifstream in("/proc/self/status");
  Resident r;
  for (std::string line; std::getline(in, line);) {
    auto value = [&](const char* key, uint64_t& out) {
      if (line.rfind(key, 0) == 0) out = std::stoull(line.substr(std::string(key).size())) * 1024;
    };
    value("VmRSS:", r.now);
    value("VmHWM:", r.peak);
  }
  return r;
}

}  // namespace quarrend::test

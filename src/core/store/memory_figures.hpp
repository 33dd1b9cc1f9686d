// What the machine and this process's limits leave of memory: the machine's figures from a
// meminfo text, the limits of the address space, the data segment and the control groups that
// hold the process, and the room left under them while other programs come and go. Every
// function reads its files afresh; none keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarrend::core::planes {

// The machine's memory, in bytes.
struct MemFigures {
  uint64_t total = 0;
  uint64_t available = 0;
  friend bool operator==(const MemFigures&, const MemFigures&) = default;
};

// The figures of a meminfo text: the first "MemTotal:" and "MemAvailable:" lines, each value the
// first word after the key as a decimal count of KiB. None when a key is missing or its first
// value does not parse.
std::optional<MemFigures> parse_meminfo(std::string_view text);
// The figures of a meminfo file; none when it cannot be read.
std::optional<MemFigures> ram_status_from(const std::filesystem::path& meminfo);
// What this process may take whatever the machine has free: the smallest of its limits
// (address space, data segment, its control group's memory.max) and the smallest room left under
// each (the limit less what the process already uses of it). Each absent without such a limit.
struct ProcessLimits {
  std::optional<uint64_t> limit;
  std::optional<uint64_t> room;
  // Takes in one limit of which `used` bytes are taken (room 0 when past it).
  void add(uint64_t limit_bytes, uint64_t used);
  friend bool operator==(const ProcessLimits&, const ProcessLimits&) = default;
};

// The machine's figures cut down to the process's limits: total at most the smallest limit,
// available at most the smallest room. Without machine figures the limits alone give them.
std::optional<MemFigures> apply_limits(const std::optional<MemFigures>& machine, const ProcessLimits& limits);

// The control group whose memory controller holds this process, from a /proc/self/cgroup text:
// a v1 line naming "memory" among its controllers wins over the v2 "0::" line (on a hybrid
// system the v2 hierarchy has no memory controller). The path is relative to the hierarchy's
// root. None without either line.
struct CgroupMember {
  std::string path;
  bool v1 = false;
  friend bool operator==(const CgroupMember&, const CgroupMember&) = default;
};
std::optional<CgroupMember> cgroup_memory_member(std::string_view proc_cgroup);
// A cgroup memory file's value in bytes; none for "max" or a text that is not one decimal number.
std::optional<uint64_t> parse_cgroup_bytes(std::string_view text);

// The process's own limits read afresh: RLIMIT_AS against "VmSize", RLIMIT_DATA against "VmData"
// (/proc/self/status), and the memory limit against the use of its control group and of every
// group enclosing it under `cgroup_root` (v2: memory.max and memory.current; v1, in the "memory"
// folder: memory.limit_in_bytes and memory.usage_in_bytes), less the group's inactive file cache
// (memory.stat), which the kernel gives back before it runs short.
ProcessLimits process_limits(const std::filesystem::path& cgroup_root = "/sys/fs/cgroup");

// The bytes this process could still take before memory runs out, read afresh: the machine's
// available memory, and under every enclosing control group with a limit that limit less what the
// group holds beyond its inactive file cache (the kernel drops that cache before it kills anyone,
// so it is room, though the group's usage counts it). Other processes change it from moment to
// moment; none when neither the machine's figures nor a group's can be read.
std::optional<uint64_t> pressure_room(const std::filesystem::path& meminfo = "/proc/meminfo",
                                      const std::filesystem::path& cgroup_root = "/sys/fs/cgroup");

}  // namespace quarrend::core::planes

#include "core/store/memory_figures.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>

#include <sys/resource.h>

namespace quarrend::core::planes {
namespace {

// Far more than any meminfo text; a file that claims more is not one.
constexpr uint64_t kMeminfoMaxBytes = 1 << 20;

// The value of a meminfo line starting with `key`: the first word after it as a decimal count.
std::optional<uint64_t> meminfo_value(std::string_view text, std::string_view key) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, key.size()) == key) {
      std::string_view rest = line.substr(key.size());
      const size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) return std::nullopt;
      rest = rest.substr(start);
      rest = rest.substr(0, rest.find_first_of(" \t"));
      if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
      uint64_t v = 0;
      const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
      if (rest.empty() || ec != std::errc() || ptr != rest.data() + rest.size()) return std::nullopt;
      return v;
    }
    at = end + 1;
  }
  return std::nullopt;
}

// A small text file whole; /proc files report a size of 0, so the text is read as a stream, up
// to a bound. It grows by pieces as it arrives: a buffer of the whole bound, cleared for every
// one of the dozen files an open reads, would cost more than reading them.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr size_t kPiece = 4096;
  std::string text;
  while (text.size() < kMeminfoMaxBytes) {
    const size_t at = text.size();
    text.resize(at + std::min<uint64_t>(kPiece, kMeminfoMaxBytes - at));
    in.read(text.data() + at, static_cast<std::streamsize>(text.size() - at));
    if (in.bad()) return std::nullopt;
    text.resize(at + static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  return text;
}

uint64_t kib_to_bytes(uint64_t kib) {
  return kib > std::numeric_limits<uint64_t>::max() / 1024 ? std::numeric_limits<uint64_t>::max() : kib * 1024;
}

}  // namespace

std::optional<MemFigures> parse_meminfo(std::string_view text) {
  const std::optional<uint64_t> total = meminfo_value(text, "MemTotal:");
  if (!total) return std::nullopt;
  const std::optional<uint64_t> available = meminfo_value(text, "MemAvailable:");
  if (!available) return std::nullopt;
  return MemFigures{kib_to_bytes(*total), kib_to_bytes(*available)};
}

std::optional<MemFigures> ram_status_from(const std::filesystem::path& meminfo) {
  const std::optional<std::string> text = read_small_file(meminfo);
  if (!text) return std::nullopt;
  return parse_meminfo(*text);
}

void ProcessLimits::add(uint64_t limit_bytes, uint64_t used) {
  const uint64_t left = used >= limit_bytes ? 0 : limit_bytes - used;
  limit = limit ? std::min(*limit, limit_bytes) : limit_bytes;
  room = room ? std::min(*room, left) : left;
}

std::optional<MemFigures> apply_limits(const std::optional<MemFigures>& machine, const ProcessLimits& limits) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (!machine && !limits.limit) return std::nullopt;
  MemFigures out = machine.value_or(MemFigures{kMax, kMax});
  if (limits.limit) out.total = std::min(out.total, *limits.limit);
  if (limits.room) out.available = std::min(out.available, *limits.room);
  return out;
}

std::optional<CgroupMember> cgroup_memory_member(std::string_view proc_cgroup) {
  std::optional<CgroupMember> v2;
  size_t at = 0;
  while (at < proc_cgroup.size()) {
    size_t end = proc_cgroup.find('\n', at);
    if (end == std::string_view::npos) end = proc_cgroup.size();
    const std::string_view line = proc_cgroup.substr(at, end - at);
    at = end + 1;
    // "id:controllers:path"; the path may itself hold colons.
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1);
    const std::string path(line.substr(c2 + 1));
    if (line.substr(0, c1) == "0" && controllers.empty()) {
      v2 = CgroupMember{path, false};
      continue;
    }
    std::string_view rest = controllers;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      if (rest.substr(0, comma) == "memory") return CgroupMember{path, true};
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return v2;
}

std::optional<uint64_t> parse_cgroup_bytes(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

namespace {

// One control group with a memory limit: its folder, the limit, and what it uses by its own count.
struct LimitedGroup {
  std::filesystem::path folder;
  uint64_t limit = 0;
  uint64_t used = 0;
  bool v1 = false;
};

// f(LimitedGroup) for the group holding this process and every group enclosing it that has a
// limit: a limit set on an enclosing group binds its members as well, so every folder up to the
// root counts.
template <class F>
void for_each_limited_group(const std::filesystem::path& cgroup_root, F&& f) {
  const std::optional<std::string> cgroup = read_small_file("/proc/self/cgroup");
  const std::optional<CgroupMember> member = cgroup ? cgroup_memory_member(*cgroup) : std::nullopt;
  if (!member) return;
  const std::filesystem::path root = member->v1 ? cgroup_root / "memory" : cgroup_root;
  const char* max_name = member->v1 ? "memory.limit_in_bytes" : "memory.max";
  const char* current_name = member->v1 ? "memory.usage_in_bytes" : "memory.current";
  std::filesystem::path relative = std::filesystem::path(member->path).relative_path();
  for (int depth = 0; depth < 64; ++depth) {
    const std::filesystem::path folder = root / relative;
    const std::optional<std::string> max_text = read_small_file(folder / max_name);
    const std::optional<uint64_t> max = max_text ? parse_cgroup_bytes(*max_text) : std::nullopt;
    if (max) {
      const std::optional<std::string> current_text = read_small_file(folder / current_name);
      f(LimitedGroup{folder, *max, current_text ? parse_cgroup_bytes(*current_text).value_or(0) : 0, member->v1});
    }
    if (relative.empty()) break;
    relative = relative.parent_path();
  }
}

// What a group holds beyond its inactive file cache: the kernel drops that cache before it kills
// anyone, so it is room, though the group's usage counts it. v1 counts a group's children in its
// "total_" lines; v2's lines always do.
uint64_t held_beyond_cache(const LimitedGroup& g) {
  const std::optional<std::string> stat = read_small_file(g.folder / "memory.stat");
  const uint64_t inactive = stat ? meminfo_value(*stat, g.v1 ? "total_inactive_file " : "inactive_file ").value_or(0) : 0;
  return g.used - std::min(g.used, inactive);
}

}  // namespace

ProcessLimits process_limits(const std::filesystem::path& cgroup_root) {
  ProcessLimits out;
  const std::optional<std::string> status = read_small_file("/proc/self/status");
  const auto rlimit_room = [&](int resource, std::string_view used_key) {
    rlimit lim{};
    if (getrlimit(resource, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return;
    const std::optional<uint64_t> used_kib = status ? meminfo_value(*status, used_key) : std::nullopt;
    out.add(static_cast<uint64_t>(lim.rlim_cur), kib_to_bytes(used_kib.value_or(0)));
  };
  rlimit_room(RLIMIT_AS, "VmSize:");
  rlimit_room(RLIMIT_DATA, "VmData:");
  // A group that has read a large map holds the file's pages in its cache: counted as used, they
  // would leave every budget a few megabytes however much the kernel would give back.
  for_each_limited_group(cgroup_root, [&out](const LimitedGroup& g) { out.add(g.limit, held_beyond_cache(g)); });
  return out;
}

std::optional<uint64_t> pressure_room(const std::filesystem::path& meminfo, const std::filesystem::path& cgroup_root) {
  std::optional<uint64_t> room;
  const auto take = [&room](uint64_t bytes) { room = room ? std::min(*room, bytes) : bytes; };
  if (const std::optional<MemFigures> machine = ram_status_from(meminfo)) take(machine->available);
  for_each_limited_group(cgroup_root, [&take](const LimitedGroup& g) {
    const uint64_t used = held_beyond_cache(g);
    take(used >= g.limit ? 0 : g.limit - used);
  });
  return room;
}

}  // namespace quarrend::core::planes

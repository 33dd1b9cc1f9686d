// Kills saves with SIGKILL and checks what they leave: the project file must always open as one
// whole project, the one before the save or the one saved (never a mix, never unreadable), and
// there must never be fewer whole backups than before the save, each of them a state the file
// once had.
//
// Every save runs in a child process of its own (this program started again with --child): it
// opens the project file as an editor would after a crash (densely, or paged with a small budget
// so that the save reads its cells from the paging store), makes the trial's edits and saves with
// three backups, incrementally or whole. The parent kills it either at a random moment or, through
// the file layer's failure hook, right before the n-th write, seek, length change, sync or rename
// of the save (every n in turn), then checks the files.
//
// Usage: save_kill_sweep WORK_FOLDER [random kills per project kind, default 60]
// Prints one table row per project kind and kill moment; exits 1 when any save broke a promise.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/file_faults.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"
#include "io/project_file/incremental_save.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"

namespace {

namespace fs = std::filesystem;
using quarrend::core::TerrainProject;
namespace io = quarrend::io;

constexpr uint64_t kWidth = 1100;  // three by two regions, the last column and row partial
constexpr uint64_t kDepth = 600;
constexpr uint64_t kBackups = 3;
constexpr int kChildFailed = 3;

// ---- the trial's edits, the same in the child and the parent ----

// Renames the project and changes one region: every third trial with noise, so that its slots
// outgrow their room and move to the end of the file.
void edit(TerrainProject& p, uint64_t trial, io::DirtyRegions& dirty) {
  p.name = "trial " + std::to_string(trial);
  const uint64_t rx = trial % 3;
  const uint64_t rz = (trial / 3) % 2;
  dirty.insert({static_cast<int64_t>(rx), static_cast<int64_t>(rz)});
  uint32_t state = static_cast<uint32_t>(trial) * 2654435761u + 1;
  for (uint64_t z = rz * 512; z < std::min<uint64_t>(p.depth, rz * 512 + 512); z += trial % 3 == 0 ? 1 : 5) {
    for (uint64_t x = rx * 512; x < std::min<uint64_t>(p.width, rx * 512 + 512); ++x) {
      const uint64_t i = z * p.width + x;
      state = state * 1664525u + 1013904223u;
      const float step = trial % 3 == 0 ? static_cast<float>(state >> 20) * 1e-3f : 1.0f + static_cast<float>(trial % 5);
      p.set_height_at(i, p.height_at(i) + step);
    }
  }
}

// What a project holds, as one number: its name and every height and surface.
uint64_t fingerprint(const TerrainProject& p) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    for (int b = 0; b < 8; ++b) {
      h ^= (v >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (char c : p.name) mix(static_cast<uint8_t>(c));
  for (uint64_t i = 0; i < p.cells(); ++i) {
    float v = p.height_at(i);
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    mix(bits | (uint64_t{p.surface_at(i)} << 32));
  }
  return h;
}

std::optional<uint64_t> fingerprint_of_file(const fs::path& path) {
  quarrend::Result<io::LoadedProject> loaded = io::load_project(path, nullptr);
  if (!loaded) return std::nullopt;
  return fingerprint(loaded->project);
}

// ---- the child: one save ----

int run_child(const fs::path& target, bool paged, uint64_t trial, bool full, int64_t kill_at) {
  quarrend::Result<io::LoadedProject> loaded =
      paged ? io::load_project_paged(target, nullptr, uint64_t{3} << 20)
            : io::load_project(target, nullptr);
  if (!loaded) {
    std::fprintf(stderr, "child: %s\n", loaded.error().to_string().c_str());
    return kChildFailed;
  }
  if (paged != loaded->project.is_paged()) return kChildFailed;
  io::SaveInputs in;
  in.target = target;
  in.same_path = true;
  in.backups = kBackups;
  edit(loaded->project, trial, in.dirty);
  if (!full) in.kept = loaded->index;
  int64_t seen = 0;
  quarrend::core::ScopedFileFaults faults([&](quarrend::core::FileOp) {
    if (kill_at >= 0 && seen++ == kill_at) ::raise(SIGKILL);
    return false;
  });
  io::Progress progress;
  quarrend::Result<io::QuarrendIndex> saved = io::run_save(in, loaded->project, progress);
  if (!saved) {
    std::fprintf(stderr, "child: %s\n", saved.error().to_string().c_str());
    return kChildFailed;
  }
  return 0;
}

// ---- the parent ----

struct Row {
  std::string kind;
  std::string moment;
  uint64_t saves = 0, killed = 0, finished = 0, left_old = 0, left_new = 0, broken = 0, fewer_backups = 0,
           foreign_backups = 0;
};

struct Sweep {
  fs::path self;
  fs::path dir;
  fs::path target;
  bool paged = false;
  uint64_t trial = 0;
  std::set<uint64_t> history;  // every state the project file has had
  bool failed = false;

  // Whole backups, each of which must be a state the file once had.
  uint64_t whole_backups(Row& row) {
    uint64_t n = 0;
    for (uint64_t i = 1; i <= kBackups; ++i) {
      const fs::path b = io::bak_path(target, i);
      if (!fs::exists(b)) continue;
      std::optional<uint64_t> fp = fingerprint_of_file(b);
      if (!fp) continue;
      ++n;
      if (!history.count(*fp)) {
        ++row.foreign_backups;
        failed = true;
      }
    }
    return n;
  }

  pid_t start(bool full, int64_t kill_at) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string t = std::to_string(trial), k = std::to_string(kill_at);
      ::execl(self.c_str(), self.c_str(), "--child", target.c_str(), paged ? "paged" : "dense", t.c_str(),
              full ? "full" : "incremental", k.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // One save, killed `delay` after it starts (none: not by the parent). True when it ran to its end.
  bool one(Row& row, bool full, int64_t kill_at, std::optional<std::chrono::microseconds> delay) {
    ++trial;
    const std::optional<uint64_t> old_fp = fingerprint_of_file(target);
    const uint64_t backups_before = whole_backups(row);
    TerrainProject expected = std::move(io::load_project(target, nullptr).value().project);
    io::DirtyRegions ignored;
    edit(expected, trial, ignored);
    const uint64_t new_fp = fingerprint(expected);

    const pid_t pid = start(full, kill_at);
    if (delay) {
      std::this_thread::sleep_for(*delay);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ++row.saves;
    row.killed += killed;
    row.finished += finished;
    if (!killed && !finished) {
      std::fprintf(stderr, "trial %llu: the save failed without being killed (status %d)\n",
                   static_cast<unsigned long long>(trial), status);
      failed = true;
    }
    const std::optional<uint64_t> now = fingerprint_of_file(target);
    if (!now || (*now != new_fp && *now != old_fp)) {
      ++row.broken;
      failed = true;
      std::fprintf(stderr, "trial %llu: the project file is %s\n", static_cast<unsigned long long>(trial),
                   now ? "a mix of two states" : "unreadable");
    } else if (*now == new_fp) {
      ++row.left_new;
      history.insert(new_fp);
    } else {
      ++row.left_old;
    }
    if (finished && now != new_fp) failed = true;
    if (whole_backups(row) < backups_before) {
      ++row.fewer_backups;
      failed = true;
      std::fprintf(stderr, "trial %llu: fewer whole backups than before\n", static_cast<unsigned long long>(trial));
    }
    return finished;
  }
};

TerrainProject varied() {
  TerrainProject p = TerrainProject::new_flat(kWidth, kDepth).value();
  for (uint64_t z = 0; z < kDepth; ++z) {
    for (uint64_t x = 0; x < kWidth; ++x) {
      p.set_height_at(z * kWidth + x, 64.0f + 20.0f * std::sin(static_cast<float>(x) * 0.03f) + static_cast<float>(z % 7));
    }
  }
  return p;
}

void print(const Row& r) {
  std::printf("| %-6s | %-22s | %5llu | %6llu | %8llu | %8llu | %8llu | %17llu | %13llu | %15llu |\n", r.kind.c_str(),
              r.moment.c_str(), static_cast<unsigned long long>(r.saves), static_cast<unsigned long long>(r.killed),
              static_cast<unsigned long long>(r.finished), static_cast<unsigned long long>(r.left_old),
              static_cast<unsigned long long>(r.left_new), static_cast<unsigned long long>(r.broken),
              static_cast<unsigned long long>(r.fewer_backups), static_cast<unsigned long long>(r.foreign_backups));
  std::fflush(stdout);
}

bool sweep_kind(const fs::path& self, const fs::path& work, bool paged, uint64_t random_kills) {
  Sweep s;
  s.self = self;
  s.paged = paged;
  s.dir = work / (paged ? "paged" : "dense");
  fs::remove_all(s.dir);
  fs::create_directories(s.dir);
  s.target = s.dir / "world.quarrend";
  if (!io::save_project_atomic_with_progress(s.target, varied(), nullptr, std::nullopt)) return false;
  s.history.insert(*fingerprint_of_file(s.target));
  // Saves that finish first, so that every backup exists before the first kill.
  Row warm{paged ? "paged" : "dense", "none (warm-up)"};
  for (int i = 0; i < 4; ++i) s.one(warm, i % 2 == 0, -1, std::nullopt);
  print(warm);

  // Before every file call of one incremental and one whole save in turn.
  for (const bool full : {false, true}) {
    Row row{paged ? "paged" : "dense", full ? "every file call, whole" : "every file call, incr."};
    for (int64_t n = 0; !s.one(row, full, n, std::nullopt); ++n) {
    }
    print(row);
  }

  // At random moments across the length of a save.
  Row timing{"", ""};
  const auto t0 = std::chrono::steady_clock::now();
  s.one(timing, false, -1, std::nullopt);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::mt19937_64 rng(paged ? 2 : 1);
  Row row{paged ? "paged" : "dense", "random moment"};
  for (uint64_t i = 0; i < random_kills; ++i) {
    std::uniform_int_distribution<int64_t> at(0, span.count() * 3 / 2);
    s.one(row, i % 3 == 2, -1, std::chrono::microseconds(at(rng)));
  }
  print(row);
  return !s.failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--child") {
    return run_child(argv[2], std::string(argv[3]) == "paged", std::stoull(argv[4]), std::string(argv[5]) == "full",
                     std::stoll(argv[6]));
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: save_kill_sweep WORK_FOLDER [random kills per project kind]\n");
    return 2;
  }
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path work = fs::absolute(argv[1]);
  const uint64_t random_kills = argc == 3 ? std::stoull(argv[2]) : 60;
  fs::create_directories(work);
  // The paging scratch files of the children go into the work folder.
  ::setenv("TMPDIR", work.c_str(), 1);
  ::setenv("XDG_DATA_HOME", work.c_str(), 1);
  std::printf("| kind   | kill moment            | saves | killed | finished | left old | left new | unreadable or mixed | fewer backups | foreign backups |\n");
  std::printf("|--------|------------------------|-------|--------|----------|----------|----------|-------------------|---------------|-----------------|\n");
  bool ok = true;
  for (const bool paged : {false, true}) ok = sweep_kind(self, work, paged, random_kills) && ok;
  std::printf("%s\n", ok ? "every save left a whole file and every earlier whole backup" : "FAILED");
  return ok ? 0 : 1;
}

#include "io/project_file/incremental_save.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/platform/file_faults.hpp"
#include "core/store/dense_planes.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/child_process.hpp"
#include "support/project_compare.hpp"
#include "support/result_matchers.hpp"
#include "varied_project.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

namespace fs = std::filesystem;
using test::HasMessage;
using test::IsOk;
using test::FailsWith;

using test_projects::varied;

// Heights of region (rx, rz) made noisy, so that its height slot no longer fits its room.
void roughen(core::TerrainProject& p, uint64_t rx, uint64_t rz) {
  core::DensePlanes& planes = *p.planes.dense();
  uint32_t state = 12345;
  for (uint64_t z = rz * 512; z < std::min<uint64_t>(p.depth, rz * 512 + 512); ++z) {
    for (uint64_t x = rx * 512; x < std::min<uint64_t>(p.width, rx * 512 + 512); ++x) {
      state = state * 1664525u + 1013904223u;
      planes.heights[z * p.width + x] = static_cast<float>(state >> 8) * 1e-4f;
    }
  }
}

struct Saved {
  test::TempDir dir;
  fs::path target = dir / "world.quarrend";
  core::TerrainProject project = varied();
  QuarrendIndex index;
  Saved() { index = save_project_atomic_with_progress(target, project, nullptr, std::nullopt).value(); }
};

uint64_t size_of(const fs::path& p) { return static_cast<uint64_t>(fs::file_size(p)); }

TEST(IncrementalSave, ReopensEqualToAFullSaveOfTheSameProject) {
  Saved s;
  // Region (1, 0) changes a little (slots rewritten in place), region (2, 1) outgrows its room.
  s.project.planes.dense()->heights[700] += 3.0f;
  roughen(s.project, 2, 1);
  const uint64_t before = size_of(s.target);
  Progress progress;
  const Bytes preview = {1, 2, 3, 4};
  Result<QuarrendIndex> index = save_project_incremental_atomic_with_progress(
      s.target, s.project, &progress, ByteSpan(preview), s.index, {{1, 0}, {2, 1}, {7, 0}, {-1, 0}});
  ASSERT_THAT(index, IsOk());
  EXPECT_EQ(progress.total.load(), 4u * kPlanesPerRegion) << "pairs outside the grid count in the total";
  EXPECT_EQ(progress.done.load(), 2u * kPlanesPerRegion);
  EXPECT_FALSE(fs::exists(tmp_path(s.target)));
  EXPECT_GT(size_of(s.target), before);
  EXPECT_EQ(index->eof, size_of(s.target));
  // A packed file has no unused room: the new generation, its index too, goes past the old end.
  EXPECT_GE(index->index_offset, before);
  EXPECT_GE(index->meta.offset, before);

  Result<LoadedProject> reopened = load_project(s.target, nullptr);
  ASSERT_THAT(reopened, IsOk());
  ASSERT_THAT(save_project_atomic_with_progress(s.dir / "full.quarrend", s.project, nullptr, std::nullopt), IsOk());
  Result<LoadedProject> full = load_project(s.dir / "full.quarrend", nullptr);
  ASSERT_THAT(full, IsOk());
  test::expect_same_project(reopened->project, full->project);
  EXPECT_EQ(reopened->index, *index) << "the kept index is the file's own";
  EXPECT_EQ(compute_eof(index->index_offset, file_index_size(index->regions.size(), index->objects.size()),
                        FileIndex{index->meta, index->regions, index->objects}, index->preview.offset,
                        index->preview.capacity),
            size_of(s.target));
  Result<ProjectPreview> shown = read_project_preview(s.target);
  ASSERT_THAT(shown, IsOk());
  EXPECT_EQ(shown->preview, preview);

  // Saving the same regions again and again reuses the room earlier generations left: once the
  // outgrown slot has room of the new size to alternate with, the file stops growing.
  std::vector<uint64_t> sizes;
  QuarrendIndex kept = *index;
  for (int round = 0; round < 4; ++round) {
    Result<QuarrendIndex> again = save_project_incremental_atomic_with_progress(s.target, s.project, nullptr,
                                                                                std::nullopt, kept, {{1, 0}, {2, 1}});
    ASSERT_THAT(again, IsOk());
    kept = *again;
    sizes.push_back(size_of(s.target));
  }
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_EQ(sizes[3], sizes[0]);
  Result<LoadedProject> settled = load_project(s.target, nullptr);
  ASSERT_THAT(settled, IsOk());
  test::expect_same_project(settled->project, full->project);
}

TEST(IncrementalSave, OnlyDirtyRegionsAreWritten) {
  Saved s;
  s.project.planes.dense()->heights[5] = 200.0f;  // region (0, 0), not named dirty
  s.project.name = "renamed";
  Progress progress;
  ASSERT_THAT(save_project_incremental_atomic_with_progress(s.target, s.project, &progress, std::nullopt, s.index, {}),
              IsOk());
  EXPECT_EQ(progress.total.load(), 0u);
  Result<LoadedProject> reopened = load_project(s.target, nullptr);
  ASSERT_THAT(reopened, IsOk());
  EXPECT_EQ(reopened->project.name, "renamed") << "the meta is always rewritten";
  EXPECT_NE(reopened->project.planes.dense()->heights[5], 200.0f);
}

TEST(IncrementalSave, ShapeChangesAreRefusedAndLeaveNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(QuarrendIndex&)> edit;
    std::string message;
  };
  const Case cases[] = {
      {"width", [](QuarrendIndex& k) { k.width = 1099; }, "project dimensions changed, full save required"},
      {"grid", [](QuarrendIndex& k) { k.regions_x = 4; }, "region grid changed, full save required"},
      {"region size", [](QuarrendIndex& k) { k.region_size = 256; }, "region size changed, full save required"},
  };
  Saved s;
  const std::string before = test::read_file(s.target);
  for (const Case& c : cases) {
    QuarrendIndex kept = s.index;
    c.edit(kept);
    Result<QuarrendIndex> r =
        save_project_incremental_atomic_with_progress(s.target, s.project, nullptr, std::nullopt, kept, {{0, 0}});
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_FALSE(fs::exists(tmp_path(s.target))) << c.what;
    EXPECT_EQ(test::read_file(s.target), before) << c.what;
  }
}

TEST(IncrementalSave, AMissingTargetFailsToOpenAndWritesNothing) {
  Saved s;
  const std::string before = test::read_file(s.target);
  // A temporary file left beside the target is none of the incremental save's business.
  fs::create_symlink("/dev/full", tmp_path(s.target));
  ASSERT_THAT(save_project_incremental_atomic_with_progress(s.target, s.project, nullptr, std::nullopt, s.index, {{0, 0}}),
              IsOk());
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  fs::remove(tmp_path(s.target));

  // The file was deleted from outside: no backup is made and opening it fails.
  fs::remove(s.target);
  SaveInputs in;
  in.target = s.target;
  in.kept = s.index;
  in.same_path = true;
  in.backups = 3;
  Progress progress;
  EXPECT_THAT(run_save(in, s.project, progress), HasMessage("opening " + s.target.string()));
  EXPECT_FALSE(fs::exists(s.target));
  EXPECT_FALSE(fs::exists(tmp_path(s.target)));
  EXPECT_FALSE(fs::exists(bak_path(s.target, 1)));
}

// The saves that must end their process (killed part-way, or limited in what they may write) run
// in a fresh process of this binary, not a forked copy: the save hands its encoding to the
// work-stealing pool, whose workers a fork leaves behind (the copy could wait on them for ever).
// The child is told the file, which the test has just written: it reads the project and its kept
// index from it and makes the test's edits (a project made again would not do: a new project
// draws a random seed).
constexpr const char* kSaveTargetVariable = "QUARREND_TEST_SAVE_TARGET";
constexpr int kChildNoInput = 4;  // no file named, or it did not load

// Files may not grow past the target's current length: the first slot past the end fails. Exits
// 0 when the save fails, 1 when it went through, 3 when the limit could not be set.
const test::ChildBody size_limited_save("size-limited-incremental-save", [] {
  const char* target = std::getenv(kSaveTargetVariable);
  if (target == nullptr) _exit(kChildNoInput);
  Result<LoadedProject> kept = load_project(target, nullptr);
  if (!kept) _exit(kChildNoInput);
  roughen(kept->project, 2, 1);  // its slots must be appended past the current end
  const rlim_t limit = fs::file_size(target);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{limit, limit};
  if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
  Result<QuarrendIndex> r = save_project_incremental_atomic_with_progress(target, kept->project, nullptr,
                                                                          std::nullopt, kept->index, {{2, 1}});
  if (r) _exit(1);
});

TEST(IncrementalSave, AWriteThatFailsPartWayKeepsTheTargetAsItWas) {
  Saved s;
  const std::string before = test::read_file(s.target);
  const std::string target = std::string(kSaveTargetVariable) + "=" + s.target.string();
  EXPECT_EQ(test::run_child("size-limited-incremental-save", {target}), std::optional<int>(0));
  EXPECT_EQ(test::read_file(s.target), before);
  EXPECT_FALSE(fs::exists(tmp_path(s.target)));
}

// The project as a full save of it reads back: what a save that went through must reopen as.
core::TerrainProject reopened_full_save(Saved& s) {
  const fs::path full = s.dir / "reference.quarrend";
  EXPECT_THAT(save_project_atomic_with_progress(full, s.project, nullptr, std::nullopt), IsOk());
  core::TerrainProject p = std::move(load_project(full, nullptr).value().project);
  fs::remove(full);
  return p;
}

TEST(IncrementalSave, RenamesNothing) {
  Saved s;
  roughen(s.project, 2, 1);
  const Result<QuarrendIndex> r = [&] {
    core::ScopedFileFaults faults([](core::FileOp op) { return op == core::FileOp::Rename; });
    return save_project_incremental_atomic_with_progress(s.target, s.project, nullptr, std::nullopt, s.index, {{2, 1}});
  }();
  ASSERT_THAT(r, IsOk());
  EXPECT_FALSE(fs::exists(tmp_path(s.target)));
  Result<LoadedProject> reopened = load_project(s.target, nullptr);
  ASSERT_THAT(reopened, IsOk());
  test::expect_same_project(reopened->project, reopened_full_save(s));
}

// Fails the n-th write, seek, length change or sync of the calling thread (counting from 0).
struct FailNth {
  uint64_t n = 0;
  uint64_t seen = 0;
  bool hit = false;
  bool operator()(core::FileOp op) {
    if (op == core::FileOp::Rename) return false;
    if (seen++ != n) return false;
    hit = true;
    return true;
  }
};

TEST(IncrementalSave, EachSingleWriteOrSeekThatFailsLeavesTheOldFileWhole) {
  Saved s;
  const std::string before = test::read_file(s.target);
  s.project.planes.dense()->heights[700] += 3.0f;  // rewritten in place
  roughen(s.project, 2, 1);                        // appended past the end
  s.project.name = "edited";
  const Bytes preview = {9, 8, 7};
  const auto save = [&] {
    return save_project_incremental_atomic_with_progress(s.target, s.project, nullptr, ByteSpan(preview), s.index,
                                                         {{1, 0}, {2, 1}});
  };
  uint64_t failures = 0;
  for (uint64_t n = 0;; ++n) {
    FailNth fail{n};
    const Result<QuarrendIndex> r = [&] {
      core::ScopedFileFaults faults(std::ref(fail));
      return save();
    }();
    if (!fail.hit) {
      ASSERT_THAT(r, IsOk()) << "no fault injected";
      break;
    }
    ++failures;
    EXPECT_THAT(r, HasMessage(s.target.string())) << "operation " << n;
    ASSERT_EQ(test::read_file(s.target), before) << "operation " << n;
    ASSERT_FALSE(fs::exists(tmp_path(s.target))) << "operation " << n;
  }
  // Meta, 2 × 11 region slots, the preview and the index are each one write (the index, placed
  // last, ends the file); then a sync, the header's seek and write and a second sync.
  EXPECT_GE(failures, 1u + 2u * kPlanesPerRegion + 1u + 1u + 4u);
  Result<LoadedProject> reopened = load_project(s.target, nullptr);
  ASSERT_THAT(reopened, IsOk());
  test::expect_same_project(reopened->project, reopened_full_save(s));
  EXPECT_EQ(reopened->project.name, "edited");
}

// The edits the killed saves write: slots rewritten in place, slots appended past the end, and a
// name that tells the new file from the old.
void edit_for_kill(core::TerrainProject& p) {
  p.planes.dense()->heights[700] += 3.0f;
  roughen(p, 2, 1);
  p.name = "edited";
}

// The killed save, in a fresh process (see above), is told the operation to die at besides the
// file.
constexpr const char* kKillAtVariable = "QUARREND_TEST_KILL_AT";
enum KilledSaveExit : int {
  kKilledSaveWentThrough = 0,  // the body returned
  kKilledSaveFailed = 2,
  kKilledAtOperation = 3,
};

const test::ChildBody killed_incremental_save("killed-incremental-save", [] {
  const char* at = std::getenv(kKillAtVariable);
  const char* target = std::getenv(kSaveTargetVariable);
  if (at == nullptr || target == nullptr) _exit(kChildNoInput);
  const uint64_t n = std::strtoull(at, nullptr, 10);
  Result<LoadedProject> kept = load_project(target, nullptr);
  if (!kept) _exit(kChildNoInput);
  core::TerrainProject& project = kept->project;
  edit_for_kill(project);
  uint64_t seen = 0;
  core::ScopedFileFaults kill([&](core::FileOp) {
    if (seen++ == n) _exit(kKilledAtOperation);
    return false;
  });
  const Result<QuarrendIndex> r = save_project_incremental_atomic_with_progress(
      target, project, nullptr, std::nullopt, kept->index, {{1, 0}, {2, 1}});
  if (!r) _exit(kKilledSaveFailed);
});

TEST(IncrementalSave, AKillBeforeAnyFileOperationLeavesTheOldOrTheNewFile) {
  Saved s;
  const core::TerrainProject old = reopened_full_save(s);
  edit_for_kill(s.project);
  const core::TerrainProject edited = reopened_full_save(s);
  const std::string before = test::read_file(s.target);
  {
    Result<LoadedProject> written = load_project(s.target, nullptr);
    ASSERT_THAT(written, IsOk());
    ASSERT_EQ(written->index, s.index) << "the child reads the kept index back from the file";
  }
  bool saw_new = false;
  for (uint64_t n = 0;; ++n) {
    test::write_file(s.target, before);
    const std::optional<int> status =
        test::run_child("killed-incremental-save", {std::string(kKillAtVariable) + "=" + std::to_string(n),
                                                    std::string(kSaveTargetVariable) + "=" + s.target.string()});
    ASSERT_TRUE(status) << "operation " << n << ": the child did not exit";
    ASSERT_NE(*status, kKilledSaveFailed) << "operation " << n;
    ASSERT_TRUE(*status == kKilledAtOperation || *status == kKilledSaveWentThrough)
        << "operation " << n << ": exit status " << *status;
    Result<LoadedProject> reopened = load_project(s.target, nullptr);
    ASSERT_THAT(reopened, IsOk()) << "operation " << n;
    const bool is_new = reopened->project.name == "edited";
    test::expect_same_project(reopened->project, is_new ? edited : old);
    EXPECT_FALSE(saw_new && !is_new) << "operation " << n << ": the old file after the new one";
    saw_new = saw_new || is_new;
    if (*status == kKilledSaveWentThrough) break;
    // The next save from the kept index of the old file still goes through.
    Progress progress;
    SaveInputs in = {};
    in.target = s.target;
    in.kept = s.index;
    in.same_path = true;
    in.dirty = {{1, 0}, {2, 1}};
    if (n % 8 == 0) {
      ASSERT_THAT(run_save(in, s.project, progress), IsOk()) << "operation " << n;
      Result<LoadedProject> saved = load_project(s.target, nullptr);
      ASSERT_THAT(saved, IsOk());
      test::expect_same_project(saved->project, edited);
    }
  }
  EXPECT_TRUE(saw_new);
}

TEST(ProjectSave, EachSingleWriteOrSeekThatFailsLeavesTheOldFileWhole) {
  Saved s;
  const std::string before = test::read_file(s.target);
  roughen(s.project, 0, 1);
  uint64_t failures = 0;
  for (uint64_t n = 0;; ++n) {
    FailNth fail{n};
    const Result<QuarrendIndex> r = [&] {
      core::ScopedFileFaults faults(std::ref(fail));
      return save_project_atomic_with_progress(s.target, s.project, nullptr, std::nullopt);
    }();
    if (!fail.hit) {
      ASSERT_THAT(r, IsOk());
      break;
    }
    ++failures;
    ASSERT_FALSE(r.has_value()) << "operation " << n;
    ASSERT_EQ(test::read_file(s.target), before) << "operation " << n;
    ASSERT_FALSE(fs::exists(tmp_path(s.target))) << "operation " << n;
  }
  EXPECT_GT(failures, 6u * kPlanesPerRegion);
  Result<LoadedProject> reopened = load_project(s.target, nullptr);
  ASSERT_THAT(reopened, IsOk());
  test::expect_same_project(reopened->project, reopened_full_save(s));
}

TEST(SaveThread, TheFullOrIncrementalChoiceFollowsTheInputs) {
  struct Case {
    const char* what;
    bool kept;
    bool same_path;
    bool objects_changed;
    uint64_t object_count;
    bool incremental;
  };
  const Case cases[] = {
      {"incremental", true, true, false, 0, true},
      {"no kept index", false, true, false, 0, false},
      {"another path", true, false, false, 0, false},
      {"objects changed", true, true, true, 0, false},
      {"object count differs", true, true, false, 1, false},
  };
  for (const Case& c : cases) {
    Saved s;
    // A change outside the dirty set shows the full save (which writes every region).
    s.project.planes.dense()->heights[5] = 200.0f;
    SaveInputs in;
    in.target = s.target;
    in.same_path = c.same_path;
    in.objects_changed = c.objects_changed;
    in.object_count = c.object_count;
    if (c.kept) in.kept = s.index;
    Progress progress;
    ASSERT_THAT(run_save(in, s.project, progress), IsOk()) << c.what;
    Result<LoadedProject> reopened = load_project(s.target, nullptr);
    ASSERT_THAT(reopened, IsOk());
    EXPECT_EQ(reopened->project.planes.dense()->heights[5] != 200.0f, c.incremental) << c.what;
  }
}

TEST(SaveThread, BackupsRotateNewestFirst) {
  struct Case {
    const char* what;
    uint64_t count;
    std::vector<int> present;                 // backups there before the save
    std::vector<std::string> after;           // content of backup 1, 2, 3 after it ("" absent)
  };
  const Case cases[] = {
      {"three with two present", 3, {1, 2}, {"old", "b1", "b2"}},
      {"three with three present", 3, {1, 2, 3}, {"old", "b1", "b2"}},
      {"one", 1, {1, 2}, {"old", "b2", ""}},
      {"none", 0, {1}, {"b1", "", ""}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path target = dir / "w.quarrend";
    test::write_file(target, "old");
    for (int i : c.present) test::write_file(bak_path(target, static_cast<uint64_t>(i)), "b" + std::to_string(i));
    ASSERT_THAT(rotate_backups(target, c.count), IsOk()) << c.what;
    for (size_t i = 0; i < 3; ++i) {
      const fs::path b = bak_path(target, i + 1);
      EXPECT_EQ(fs::exists(b) ? test::read_file(b) : "", c.after[i]) << c.what << " backup " << i + 1;
    }
    EXPECT_EQ(test::read_file(target), "old");
  }
  EXPECT_EQ(bak_path("/x/world.quarrend", 12), fs::path("/x/world.quarrend.bak12"));
  // Saving to a new file makes no backup.
  test::TempDir dir;
  SaveInputs in;
  in.target = dir / "new.quarrend";
  in.backups = 3;
  Progress progress;
  ASSERT_THAT(run_save(in, varied(), progress), IsOk());
  EXPECT_FALSE(fs::exists(bak_path(in.target, 1)));
}

// ---- A file changed on disk since it was opened ----

// What the save thread gets for a save of `s`'s file over itself, with `kept` as its kept index.
SaveInputs same_file(const Saved& s, const QuarrendIndex& kept) {
  SaveInputs in;
  in.target = s.target;
  in.kept = kept;
  in.same_path = true;
  return in;
}

// Another editor's project, saved over the target by the usual rename.
void save_other(const fs::path& target) {
  core::TerrainProject other = core::TerrainProject::new_flat(700, 1300).value();
  other.name = "the other editor's";
  ASSERT_THAT(save_project_atomic_with_progress(target, other, nullptr, std::nullopt), IsOk());
}

TEST(IncrementalSave, AFileChangedOnDiskSinceItWasOpenedIsWrittenWhole) {
  struct Case {
    const char* what;
    std::function<void(Saved&)> change;
  };
  const Case cases[] = {
      {"another editor saved it", [](Saved& s) { save_other(s.target); }},
      {"truncated", [](Saved& s) { fs::resize_file(s.target, size_of(s.target) / 2); }},
      {"truncated below its header", [](Saved& s) { fs::resize_file(s.target, 10); }},
      {"replaced in place by another project's bytes",
       [](Saved& s) {
         save_other(s.dir / "other.quarrend");
         test::write_file(s.target, test::read_file(s.dir / "other.quarrend"));
       }},
      {"another editor saved it incrementally",
       [](Saved& s) {
         core::TerrainProject edited = varied();
         edited.name = "edited elsewhere";
         roughen(edited, 0, 0);
         ASSERT_THAT(save_project_incremental_atomic_with_progress(s.target, edited, nullptr, std::nullopt, s.index,
                                                                   {{0, 0}}),
                     IsOk());
       }},
  };
  for (const Case& c : cases) {
    Saved s;
    c.change(s);
    s.project.name = "mine";
    s.project.planes.dense()->heights[5] = 200.0f;  // not in the dirty set: only a whole save keeps it
    roughen(s.project, 2, 1);
    SaveInputs in = same_file(s, s.index);
    in.dirty = {{2, 1}};
    Progress progress;
    Result<QuarrendIndex> saved = run_save(in, s.project, progress);
    ASSERT_THAT(saved, IsOk()) << c.what;
    Result<LoadedProject> reopened = load_project(s.target, nullptr);
    ASSERT_THAT(reopened, IsOk()) << c.what;
    test::expect_same_project(reopened->project, reopened_full_save(s));
    EXPECT_EQ(reopened->project.name, "mine") << c.what;
    EXPECT_EQ(reopened->index, *saved) << c.what;
    EXPECT_FALSE(fs::exists(tmp_path(s.target))) << c.what;
  }
}

// ---- A slot that claims more room than it has ----

TEST(IncrementalSave, AFileWhoseMetaSlotReachesIntoItsNeighbourIsWrittenWhole) {
  Saved s;
  // The meta's capacity is widened over the first region's slots, which the reader tolerates (it
  // reads `len` bytes). The index lies at the header's offset: the meta entry is its first 16 bytes.
  std::string bytes = test::read_file(s.target);
  const SlotEntry last = s.index.regions[kPlanesPerRegion - 1];
  const uint32_t widened = static_cast<uint32_t>(last.offset + last.capacity - s.index.meta.offset);
  std::memcpy(&bytes[s.index.index_offset + 8], &widened, sizeof widened);
  test::write_file(s.target, bytes);
  Result<LoadedProject> loaded = load_project(s.target, nullptr);
  ASSERT_THAT(loaded, IsOk());

  // A meta that outgrows its true room but fits the claimed one.
  std::string name;
  uint32_t state = 7;
  while (name.size() < s.index.meta.capacity * 2) {
    state = state * 1664525u + 1013904223u;
    name += static_cast<char>('a' + (state >> 24) % 26);
  }
  s.project.name = name;
  SaveInputs in = same_file(s, loaded->index);
  Progress progress;
  ASSERT_THAT(run_save(in, s.project, progress), IsOk());
  Result<LoadedProject> reopened = load_project(s.target, nullptr);
  ASSERT_THAT(reopened, IsOk());
  test::expect_same_project(reopened->project, reopened_full_save(s));
  EXPECT_NE(reopened->index.meta.capacity, widened) << "written whole, not over the claimed room";
}

TEST(IncrementalSave, FreeRoomHandsOutOnlyWhatTheLayoutDoesNotUse) {
  // Header 0..64, meta 64..364, a gap 364..1000, a region slot 1000..1300, the index 1300..1348,
  // then a gap up to the file's end at 2000.
  const FileIndex index{{64, 300, 10}, {{1000, 300, 200}, {0, 0, 0}}, {}};
  FreeRoom room(index, SlotEntry{}, 1300, 48, 2000);
  EXPECT_EQ(room.used(), 64u + 300u + 300u + 48u);
  // First fit: 256 + 50 + 25 = 331 bytes of room for 50 payload bytes fit the first gap.
  Result<SlotEntry> first = room.place_slot(50);
  ASSERT_THAT(first, IsOk());
  EXPECT_EQ(*first, (SlotEntry{364, 331, 50}));
  // What is left of the first gap (305 bytes) is too small for 100 bytes (406): the second gap.
  Result<SlotEntry> second = room.place_slot(100);
  ASSERT_THAT(second, IsOk());
  EXPECT_EQ(*second, (SlotEntry{1348, 406, 100}));
  Result<uint64_t> index_room = room.place_bytes(305);
  ASSERT_THAT(index_room, IsOk());
  EXPECT_EQ(*index_room, 695u) << "the rest of the first gap, exactly";
  // Nothing fits any more: past the end of the file.
  Result<SlotEntry> appended = room.place_slot(1000);
  ASSERT_THAT(appended, IsOk());
  EXPECT_EQ(appended->offset, 2000u);
  EXPECT_EQ(room.end(), 2000u + appended->capacity);
}

TEST(IncrementalSave, SlotLayoutSoundness) {
  const FileIndex sound{{64, 100, 90}, {{164, 50, 50}, {0, 0, 0}, {214, 10, 0}}, {{224, 20, 5}}};
  struct Case {
    const char* what;
    std::function<void(FileIndex&, SlotEntry&)> edit;
    bool sound;
  };
  const Case cases[] = {
      {"as written", [](FileIndex&, SlotEntry&) {}, true},
      {"meta into a region", [](FileIndex& i, SlotEntry&) { i.meta.capacity = 101; }, false},
      {"len past capacity", [](FileIndex& i, SlotEntry&) { i.regions[0].len = 51; }, false},
      {"slot over the header", [](FileIndex& i, SlotEntry&) { i.meta.offset = 10; }, false},
      {"object into the index", [](FileIndex& i, SlotEntry&) { i.objects[0].capacity = 40; }, false},
      {"past the end", [](FileIndex& i, SlotEntry&) { i.regions[2].offset = 1000; }, false},
      {"wrapping offset", [](FileIndex& i, SlotEntry&) { i.regions[2].offset = ~uint64_t{0} - 2; }, false},
      {"preview onto an object", [](FileIndex&, SlotEntry& p) { p = {230, 4, 4}; }, false},
      {"preview in its own room", [](FileIndex&, SlotEntry& p) { p = {244, 4, 4}; }, true},
  };
  for (const Case& c : cases) {
    FileIndex index = sound;
    SlotEntry preview;
    c.edit(index, preview);
    // Index of 80 bytes at 248, file of 328 bytes.
    EXPECT_EQ(slot_layout_sound(index, preview, 248, 80, 328), c.sound) << c.what;
  }
}

// ---- Backups under failures ----

// The backups of `target` that exist now, by number.
std::map<uint64_t, std::string> backups_of(const fs::path& target, uint64_t count) {
  std::map<uint64_t, std::string> out;
  for (uint64_t i = 1; i <= count + 1; ++i) {
    if (fs::exists(bak_path(target, i))) out[i] = test::read_file(bak_path(target, i));
  }
  return out;
}

// No file beside the target has a temporary name.
bool no_temporary_left(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".tmp") return false;
  }
  return true;
}

TEST(SaveThread, ABackupOnAFullDiskStopsTheSaveAndKeepsEveryBackup) {
  Saved s;
  const std::string before = test::read_file(s.target);
  test::write_file(bak_path(s.target, 1), "b1");
  test::write_file(bak_path(s.target, 2), "b2");
  // The new backup's temporary file is a link to a full disk.
  fs::create_symlink("/dev/full", core::temp_path_for(bak_path(s.target, 1)));
  s.project.name = "edited";
  SaveInputs in = same_file(s, s.index);
  in.backups = 3;
  Progress progress;
  Result<QuarrendIndex> r = run_save(in, s.project, progress);
  EXPECT_THAT(r, FailsWith(ErrorKind::DiskFull));
  EXPECT_THAT(r, HasMessage("keeping a backup of " + s.target.string() + " as " + bak_path(s.target, 1).string()));
  EXPECT_EQ(test::read_file(s.target), before);
  EXPECT_EQ(backups_of(s.target, 3), (std::map<uint64_t, std::string>{{1, "b1"}, {2, "b2"}}));
  EXPECT_TRUE(no_temporary_left(s.dir.path()));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Kills the process or fails the n-th file operation (counting from 0) of the calling thread.
struct StopNth {
  uint64_t n = 0;
  bool kill = false;
  uint64_t seen = 0;
  bool hit = false;
  bool operator()(core::FileOp) {
    if (seen++ != n) return false;
    if (kill) _exit(0);
    hit = true;
    return true;
  }
};

TEST(SaveThread, EachBackupStepThatFailsOrIsKilledKeepsEveryEarlierBackupWhole) {
  const std::map<uint64_t, std::string> earlier = {{1, "b1"}, {2, "b2"}, {3, "b3"}};
  for (const bool kill : {false, true}) {
    for (uint64_t n = 0;; ++n) {
      test::TempDir dir;
      const fs::path target = dir / "w.quarrend";
      test::write_file(target, "now");
      for (const auto& [i, text] : earlier) test::write_file(bak_path(target, i), text);
      bool hit = false;
      bool done = false;
      if (kill) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          StopNth stop{n, true};
          core::ScopedFileFaults faults(std::ref(stop));
          _exit(rotate_backups(target, 3) ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        hit = WEXITSTATUS(status) == 0;
        done = WEXITSTATUS(status) == 1;
      } else {
        StopNth stop{n, false};
        Status r = [&] {
          core::ScopedFileFaults faults(std::ref(stop));
          return rotate_backups(target, 3);
        }();
        hit = stop.hit;
        done = r.has_value();
        if (hit) {
          EXPECT_FALSE(done) << "operation " << n;
        }
      }
      const std::map<uint64_t, std::string> after = backups_of(target, 3);
      if (!hit) {
        ASSERT_TRUE(done) << "operation " << n;
        EXPECT_EQ(after, (std::map<uint64_t, std::string>{{1, "now"}, {2, "b1"}, {3, "b2"}}));
        EXPECT_TRUE(no_temporary_left(dir.path()));
        break;
      }
      // Every backup file is whole, none is lost, and of the earlier ones only the oldest, which
      // the rotation drops, may be gone.
      const std::string step = (kill ? "killed at operation " : "failed operation ") + std::to_string(n);
      EXPECT_GE(after.size(), earlier.size()) << step;
      std::set<std::string> kept;
      for (const auto& [i, text] : after) {
        EXPECT_TRUE(text == "now" || text == "b1" || text == "b2" || text == "b3") << step << " backup " << i;
        kept.insert(text);
      }
      EXPECT_TRUE(kept.count("b1") && kept.count("b2")) << step;
      if (!kill) {
        EXPECT_TRUE(no_temporary_left(dir.path())) << step;
      }
      EXPECT_EQ(test::read_file(target), "now") << step;
    }
  }
}

}  // namespace
}  // namespace quarrend::io

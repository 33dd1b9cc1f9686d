#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "io/anvil/export_staging.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::anvil {
namespace {

namespace fs = std::filesystem;

// Every regular file below a folder, by relative path, with its content.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = test::read_file(e.path());
  }
  return out;
}

size_t entries_in(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

void put(const fs::path& root, const std::string& relative, const std::string& content) {
  fs::create_directories((root / relative).parent_path());
  test::write_file(root / relative, content);
}

// A world as an earlier, larger export in the other folder layout left it, with the game's own
// files beside it.
void old_world(const fs::path& dest) {
  put(dest, "region/r.0.0.mca", "old 0 0");
  put(dest, "region/r.5.5.mca", "old 5 5");
  put(dest, "entities/r.5.5.mca", "old entities");
  put(dest, "dimensions/minecraft/overworld/region/r.9.9.mca", "old 26.1 region");
  put(dest, "dimensions/minecraft/overworld/poi/r.0.0.mca", "poi");
  put(dest, "level.dat", "old level");
  put(dest, "data/minecraft/world_gen_settings.dat", "old settings");
  put(dest, "data/raids.dat", "raids");
  put(dest, "datapacks/quarrend/pack.mcmeta", "old pack");
  put(dest, "datapacks/other/pack.mcmeta", "other pack");
  put(dest, "playerdata/0000.dat", "player");
}

// A staging of the destination, or nothing (with the failure recorded) when it cannot begin.
std::optional<ExportStaging> begun(const fs::path& destination, StagingFileOps ops = {}) {
  Result<ExportStaging> s = ExportStaging::begin(destination, std::move(ops));
  if (!s) {
    ADD_FAILURE() << s.error().to_string();
    return std::nullopt;
  }
  return std::optional<ExportStaging>(std::move(s).value());
}

TEST(ExportStaging, StagingFolderIsHiddenBesideTheDestinationAndGoesAwayUncommitted) {
  test::TempDir tmp;
  fs::path folder;
  {
    auto staging = ExportStaging::begin(tmp / "saves" / "World");
    ASSERT_TRUE(staging.has_value()) << staging.error().to_string();
    folder = staging->folder();
    EXPECT_EQ(folder.parent_path(), fs::absolute(tmp / "saves"));
    EXPECT_EQ(folder.filename().string().front(), '.');
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(staging->sink().root(), folder);
    ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("x")).has_value());
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(tmp / "saves" / "World"));
  EXPECT_EQ(entries_in(tmp / "saves"), 0u);
}

TEST(ExportStaging, ASecondStagingOfOneDestinationIsRefusedWhileTheFirstLives) {
  test::TempDir tmp;
  std::optional<ExportStaging> a = begun(tmp / "World");
  ASSERT_TRUE(a.has_value());
  const size_t beside = entries_in(tmp.path());  // the staging folder and its lock file
  auto b = ExportStaging::begin(tmp / "World/");
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().to_string(), "another export is writing into " + (fs::canonical(tmp.path()) / "World").string());
  EXPECT_EQ(entries_in(tmp.path()), beside);
  // Another destination in the same folder stages beside it.
  std::optional<ExportStaging> other = begun(tmp / "Other");
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(a->folder(), other->folder());
  EXPECT_EQ(a->folder().parent_path(), other->folder().parent_path());
  // Once the first is gone, the destination is free again and nothing of its lock is left.
  a.reset();
  other.reset();
  EXPECT_EQ(entries_in(tmp.path()), 0u);
  EXPECT_TRUE(begun(tmp / "World").has_value());
}

TEST(ExportStaging, CommitWithoutDestinationMovesTheWholeWorldIn) {
  test::TempDir tmp;
  auto staging = ExportStaging::begin(tmp / "World");
  ASSERT_TRUE(staging.has_value());
  ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("new")).has_value());
  ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("level")).has_value());
  ASSERT_TRUE(staging->commit().has_value());
  EXPECT_EQ(tree(tmp / "World"), (std::map<std::string, std::string>{{"level.dat", "level"},
                                                                     {"region/r.0.0.mca", "new"}}));
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(ExportStaging, CommitReplacesWhatAnExportWritesAsAWholeAndKeepsTheRest) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  auto staging = ExportStaging::begin(dest);
  ASSERT_TRUE(staging.has_value());
  ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("new 0 0")).has_value());
  ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("new level")).has_value());
  ASSERT_TRUE(staging->commit().has_value());
  const std::map<std::string, std::string> expected = {
      {"region/r.0.0.mca", "new 0 0"},
      {"level.dat", "new level"},
      // Not exported items of the export's own stay gone; the game's and the player's files stay.
      {"dimensions/minecraft/overworld/poi/r.0.0.mca", "poi"},
      {"data/raids.dat", "raids"},
      {"datapacks/other/pack.mcmeta", "other pack"},
      {"playerdata/0000.dat", "player"},
  };
  EXPECT_EQ(tree(dest), expected);
  EXPECT_EQ(entries_in(tmp.path()), 1u);  // no staging folder left
}

TEST(ExportStaging, FailedCommitPutsTheOldWorldBack) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  fs::remove_all(dest / "data");
  put(dest, "data", "a file where the export needs a folder");
  const auto before = tree(dest);
  {
    auto staging = ExportStaging::begin(dest);
    ASSERT_TRUE(staging.has_value());
    ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("new")).has_value());
    ASSERT_TRUE(staging->sink().write_file("data/minecraft/world_gen_settings.dat", as_bytes("new")).has_value());
    ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("new level")).has_value());
    const Status s = staging->commit();
    ASSERT_FALSE(s.has_value());
    EXPECT_NE(s.error().to_string().find("data"), std::string::npos) << s.error().to_string();
  }
  EXPECT_EQ(tree(dest), before);
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(ExportStaging, DestinationThatIsAFileIsRefusedBeforeAnythingIsMade) {
  test::TempDir tmp;
  test::write_file(tmp / "World", "not a folder");
  auto staging = ExportStaging::begin(tmp / "World");
  ASSERT_FALSE(staging.has_value());
  EXPECT_NE(staging.error().to_string().find("not a folder"), std::string::npos);
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(ExportStaging, MissingParentFoldersAreCreated) {
  test::TempDir tmp;
  auto staging = ExportStaging::begin(tmp / "a" / "b" / "World");
  ASSERT_TRUE(staging.has_value());
  ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("x")).has_value());
  ASSERT_TRUE(staging->commit().has_value());
  EXPECT_TRUE(fs::is_regular_file(tmp / "a" / "b" / "World" / "level.dat"));
}

// ---- interrupted exports ----

using Tree = std::map<std::string, std::string>;

// What old_world keeps of its own when any export replaces it.
const Tree kKept = {
    {"dimensions/minecraft/overworld/poi/r.0.0.mca", "poi"},
    {"data/raids.dat", "raids"},
    {"datapacks/other/pack.mcmeta", "other pack"},
    {"playerdata/0000.dat", "player"},
};

Tree with_kept(Tree world) {
  world.insert(kKept.begin(), kKept.end());
  return world;
}

int write_world(const ExportStaging& s, const Tree& files) {
  for (const auto& [path, content] : files) {
    if (!s.sink().write_file(path, as_bytes(content))) return 10;
  }
  return 0;
}

// The status of an export process that a test stops at its k-th world move, before or after it.
constexpr int kStopped = 40;
constexpr int kFinished = 41;

// In a child process: stages `world` into `dest` and commits it, dying at move k.
int export_dying_at(const fs::path& dest, const Tree& world, int k, bool after) {
  int moves = 0;
  StagingFileOps ops;
  ops.rename = [&moves, k, after](const fs::path& from, const fs::path& to) {
    if (++moves == k && !after) _exit(kStopped);
    const int r = rename_path(from, to);
    if (moves == k) _exit(kStopped);
    return r;
  };
  Result<ExportStaging> s = ExportStaging::begin(dest, std::move(ops));
  if (!s) return 11;
  if (const int failed = write_world(*s, world); failed != 0) return failed;
  return s->commit() ? kFinished : 12;
}

TEST(ExportStaging, AnExportKilledAfterAnyMoveIsFinishedOrUndoneByTheNext) {
  const Tree dying = {{"region/r.0.0.mca", "dying 0 0"},
                      {"entities/r.0.0.mca", "dying entities"},
                      {"level.dat", "dying level"},
                      {"datapacks/quarrend/pack.mcmeta", "dying pack"}};
  const Tree fresh = {{"region/r.0.0.mca", "new 0 0"}, {"level.dat", "new level"}};
  // The six exported items of old_world go aside first, then the four staged ones come in.
  constexpr int kAside = 6;
  int k = 1;
  for (;; ++k) {
    SCOPED_TRACE("stopped after move " + std::to_string(k));
    test::TempDir tmp;
    const fs::path dest = tmp / "World";
    old_world(dest);
    const Tree before = tree(dest);
    const std::optional<int> status = test::in_child([&] { return export_dying_at(dest, dying, k, true); });
    ASSERT_TRUE(status == kStopped || status == kFinished) << (status ? *status : -1);
    if (status == kFinished) break;
    EXPECT_EQ(entries_in(tmp.path()), 3u);  // the world, the dead export's staging folder, its lock file

    std::optional<ExportStaging> next = begun(dest);
    ASSERT_TRUE(next.has_value());
    ASSERT_EQ(next->recovery_notes().size(), 1u);
    const std::string note = next->recovery_notes()[0];
    // Before the new world began to move in, the old one is put back; after, the new one is
    // completed.
    if (k <= kAside) {
      EXPECT_EQ(tree(dest), before);
      EXPECT_EQ(note.rfind("[export] undid an interrupted export into " + fs::canonical(dest).string() + " (" +
                               std::to_string(k) + " items put back): removed its staging folder ",
                           0),
                0u)
          << note;
    } else {
      EXPECT_EQ(tree(dest), with_kept(dying));
      EXPECT_EQ(note.rfind("[export] finished an interrupted export into ", 0), 0u) << note;
    }
    ASSERT_EQ(write_world(*next, fresh), 0);
    ASSERT_TRUE(next->commit().has_value());
    EXPECT_EQ(tree(dest), with_kept(fresh));
    EXPECT_EQ(entries_in(tmp.path()), 1u);  // nothing of either staging folder, no lock file
  }
  EXPECT_EQ(k, kAside + static_cast<int>(dying.size()) + 1);
}

TEST(ExportStaging, AnExportIntoANewFolderKilledAroundItsOneMoveLeavesNoWorldOrAWholeOne) {
  const Tree dying = {{"region/r.0.0.mca", "dying 0 0"}, {"level.dat", "dying level"}};
  for (const bool after : {false, true}) {
    SCOPED_TRACE(after ? "after the move" : "before the move");
    test::TempDir tmp;
    const fs::path dest = tmp / "World";
    ASSERT_EQ(test::in_child([&] { return export_dying_at(dest, dying, 1, after); }), kStopped);
    std::optional<ExportStaging> next = begun(dest);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->recovery_notes().size(), after ? 0u : 1u);
    EXPECT_EQ(tree(dest), after ? dying : Tree{});
    next.reset();
    EXPECT_EQ(entries_in(tmp.path()), after ? 1u : 0u);
  }
}

// File operations that end the process at their k-th removal.
StagingFileOps dying_at_removal(int k) {
  StagingFileOps ops;
  ops.remove = [removals = 0, k](const fs::path& p) mutable {
    if (++removals == k) _exit(kStopped);
    return remove_path(p);
  };
  return ops;
}

// In a child process: stages `world` into `dest` and commits it, dying at removal k of the
// clean-up.
int export_dying_in_cleanup(const fs::path& dest, const Tree& world, int k) {
  Result<ExportStaging> s = ExportStaging::begin(dest, dying_at_removal(k));
  if (!s) return 11;
  if (const int failed = write_world(*s, world); failed != 0) return failed;
  return s->commit() ? kFinished : 12;
}

// In a child process: begins a staging of `dest` (which recovers what is left there), dying at
// removal k.
int recovery_dying_at(const fs::path& dest, int k) {
  return ExportStaging::begin(dest, dying_at_removal(k)) ? kFinished : 11;
}

// The next export finds the dying one's world whole, and its own lands whole beside the kept files.
void expect_next_export_lands(const test::TempDir& tmp, const fs::path& dest, const Tree& dying) {
  const Tree fresh = {{"region/r.0.0.mca", "new 0 0"}, {"level.dat", "new level"}};
  std::optional<ExportStaging> next = begun(dest);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(tree(dest), with_kept(dying));
  ASSERT_EQ(write_world(*next, fresh), 0);
  ASSERT_TRUE(next->commit().has_value());
  EXPECT_EQ(tree(dest), with_kept(fresh));
  EXPECT_EQ(entries_in(tmp.path()), 1u);  // nothing of any staging folder, no lock file
}

TEST(ExportStaging, AnExportKilledAtAnyStepOfItsCleanUpLeavesItsWorldAndTheNextExportWorks) {
  const Tree dying = {{"region/r.0.0.mca", "dying 0 0"}, {"level.dat", "dying level"}};
  int k = 1;
  for (;; ++k) {
    SCOPED_TRACE("stopped at removal " + std::to_string(k));
    test::TempDir tmp;
    const fs::path dest = tmp / "World";
    old_world(dest);
    const std::optional<int> status = test::in_child([&] { return export_dying_in_cleanup(dest, dying, k); });
    ASSERT_TRUE(status == kStopped || status == kFinished) << (status ? *status : -1);
    if (status == kFinished) break;
    EXPECT_EQ(tree(dest), with_kept(dying)) << "every move was made before the clean-up";
    // A recovery that is itself killed part way is finished by the next one.
    ASSERT_TRUE(test::in_child([&] { return recovery_dying_at(dest, 2); }).has_value());
    expect_next_export_lands(tmp, dest, dying);
  }
  EXPECT_GT(k, 8) << "the journal, the moved-aside items and their folders are each a step";
}

TEST(ExportStaging, AFolderWhoseMovedAsideItemsWentBeforeItsJournalIsSettledWithoutLosingTheNewWorld) {
  // What a clean-up of an older build could leave: every move made, the journal still there, the
  // moved-aside items (and their folder) already gone.
  const Tree dying = {{"region/r.0.0.mca", "dying 0 0"}, {"level.dat", "dying level"}};
  for (const bool folder_gone : {false, true}) {
    SCOPED_TRACE(folder_gone ? "the folder of moved-aside items gone" : "its items gone");
    test::TempDir tmp;
    const fs::path dest = tmp / "World";
    old_world(dest);
    // Six items go aside, two come in: dying after the last move leaves the clean-up undone.
    ASSERT_EQ(test::in_child([&] { return export_dying_at(dest, dying, 8, true); }), kStopped);
    for (const auto& e : fs::directory_iterator(tmp.path())) {
      if (!e.is_directory() || e.path().filename().string().rfind(".quarrend-export-", 0) != 0) continue;
      if (folder_gone) {
        fs::remove_all(e.path() / ".replaced");
      } else {
        for (const auto& item : fs::directory_iterator(e.path() / ".replaced")) fs::remove_all(item.path());
      }
    }
    expect_next_export_lands(tmp, dest, dying);
  }
}

// ---- other mounts ----

size_t hidden_entries(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().front() == '.';
  return n;
}

// Exports into a mount point, through a link to a folder on the mount and through a link to the
// mount point itself; each must land whole and leave nothing beside. Returns what went wrong.
std::string export_onto_mount(const fs::path& tmp, const fs::path& mount, const StagingFileOps& ops) {
  old_world(mount);
  fs::create_directory(mount / "World");
  fs::create_symlink(mount / "World", tmp / "to-world");
  fs::create_symlink(mount, tmp / "to-mount");
  const Tree world = {{"region/r.0.0.mca", "new 0 0"}, {"level.dat", "new level"}};
  struct Case {
    fs::path destination;
    fs::path real;
    Tree expected;
  };
  const Case cases[] = {
      {mount, mount, with_kept(world)},
      {tmp / "to-world", mount / "World", world},
      {tmp / "to-mount", mount, with_kept(world)},
  };
  for (const Case& c : cases) {
    Result<ExportStaging> s = ExportStaging::begin(c.destination, ops);
    if (!s) return c.destination.string() + ": " + s.error().to_string();
    if (write_world(*s, world) != 0) return c.destination.string() + ": staging";
    if (Status done = s->commit(); !done) return c.destination.string() + ": " + done.error().to_string();
    Tree found = tree(c.real);
    if (c.real == mount) found.erase(found.lower_bound("World/"), found.upper_bound("World0"));
    if (found != c.expected) return c.destination.string() + ": the world is not what was staged";
    if (!fs::is_symlink(tmp / "to-world") || hidden_entries(tmp) != 0 || hidden_entries(mount) != 0) {
      return c.destination.string() + ": something was left beside the world";
    }
  }
  return "";
}

TEST(ExportStaging, DestinationOnAnotherMountStagesWhereItsRenamesStayOnThatMount) {
  // A fake mount: renames across its edge fail with EXDEV, as the kernel's do.
  test::TempDir tmp;
  fs::create_directory(tmp / "mnt");
  const fs::path mount = fs::canonical(tmp / "mnt");
  auto on_mount = [mount](const fs::path& p) {
    const fs::path rel = p.lexically_normal().lexically_relative(mount);
    return !rel.empty() && *rel.begin() != "..";
  };
  StagingFileOps ops;
  ops.same_mount = [on_mount](const fs::path& a, const fs::path& b) { return on_mount(a) == on_mount(b); };
  ops.rename = [on_mount](const fs::path& from, const fs::path& to) {
    if (on_mount(from) != on_mount(to)) {
      errno = EXDEV;
      return -1;
    }
    return rename_path(from, to);
  };
  EXPECT_EQ(export_onto_mount(fs::canonical(tmp.path()), mount, ops), "");
}

TEST(ExportStaging, DestinationOnARealMountStagesWhereItsRenamesStayOnThatMount) {
  constexpr int kNoMount = 77;
  test::TempDir tmp;
  const fs::path base = fs::canonical(tmp.path());
  fs::create_directory(base / "mnt");
  const std::optional<int> status = test::in_child([&] {
    // A tmpfs in a mount namespace of the child's own, where it can mount (as root).
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", (base / "mnt").c_str(), "tmpfs", 0, "size=16m") != 0) {
      return kNoMount;
    }
    const std::string failure = export_onto_mount(base, base / "mnt", StagingFileOps{});
    if (failure.empty()) return 0;
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  });
  if (status == kNoMount) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0) << "the child's standard error says why";
}

// ---- destinations an export cannot write into ----

TEST(ExportStaging, UnwritableFolderIsRefusedByTheCheckAndTheStagingAlike) {
  test::TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(tmp / "locked");
  fs::permissions(tmp / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const fs::path locked = fs::canonical(tmp / "locked");
  const std::string expected = "cannot write into " + locked.string() + ": Permission denied";
  const std::optional<int> status = test::in_child([&] {
    // Root writes anywhere: the check runs as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    int failed = 0;
    for (const fs::path& dest : {locked / "World", locked / "a" / "b" / "World"}) {
      for (const bool real : {false, true}) {
        std::string refusal = "accepted";
        if (real) {
          auto s = ExportStaging::begin(dest);
          if (!s) refusal = s.error().to_string();
        } else if (Status s = ExportStaging::check(dest); !s) {
          refusal = s.error().to_string();
        }
        if (refusal != expected) {
          std::fprintf(stderr, "%s (%s): %s\n", dest.c_str(), real ? "begin" : "check", refusal.c_str());
          failed = 1;
        }
      }
    }
    return failed;
  });
  EXPECT_EQ(status, 0) << "the child's standard error says why";
  EXPECT_EQ(entries_in(locked), 0u);
}

TEST(ExportStaging, CheckRefusesWhatBeginRefusesAndCreatesNothing) {
  test::TempDir tmp;
  test::write_file(tmp / "file", "not a folder");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  struct Case {
    fs::path destination;
    std::string error;
  };
  const Case cases[] = {
      {tmp / "file", "destination " + (tmp / "file").string() + " exists and is not a folder"},
      {tmp / "file" / "World", "creating folder " + (tmp / "file").string() + ": Not a directory"},
      {tmp / "dangling", "destination " + (tmp / "dangling").string() + " is a symbolic link to nothing"},
      {"/", "cannot export into /: it names no folder of its own"},
  };
  for (const Case& c : cases) {
    const Status checked = ExportStaging::check(c.destination);
    ASSERT_FALSE(checked.has_value()) << c.destination;
    EXPECT_EQ(checked.error().to_string(), c.error);
    auto begun_anyway = ExportStaging::begin(c.destination);
    ASSERT_FALSE(begun_anyway.has_value()) << c.destination;
    EXPECT_EQ(begun_anyway.error().to_string(), c.error);
  }
  EXPECT_EQ(entries_in(tmp.path()), 2u);
  EXPECT_TRUE(ExportStaging::check(tmp / "new" / "World").has_value());
  EXPECT_EQ(entries_in(tmp.path()), 2u);
}

}  // namespace
}  // namespace quarrend::io::anvil

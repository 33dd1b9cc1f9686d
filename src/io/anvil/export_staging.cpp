#include "io/anvil/export_staging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/codec/record_fixed.hpp"
#include "core/platform/file.hpp"

// Sections: paths and mounts · where a destination stages · the lock · moves and the journal ·
// recovery of interrupted exports · ExportStaging.

namespace quarrend::io::anvil {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".quarrend-export-";
constexpr std::string_view kJournal = ".journal";
constexpr std::string_view kReplaced = ".replaced";
constexpr std::string_view kJournalMagic = "quarrend export journal 1";

// ---- paths and mounts ----

bool lexists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string hex64(uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 15];
  return s;
}

uint64_t random64() {
  std::random_device rd;
  return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// FNV-1a: names the destination in its staging and lock names without its length or characters.
uint64_t name_hash(std::string_view text) {
  core::rec::Fnv1a h;
  h.raw(as_bytes(text));
  return h.value();
}

// The destination as an absolute path naming its folder (a trailing separator or "." dropped).
Result<fs::path> destination_folder(const fs::path& destination) {
  if (destination.empty()) return Error::other("no destination folder given");
  std::error_code ec;
  fs::path abs = fs::absolute(destination, ec);
  if (ec) return Error::from_errno(ec.value(), "resolving " + destination.string());
  abs = abs.lexically_normal();
  if (!abs.has_filename()) abs = abs.parent_path();
  if (!abs.has_filename() || abs == abs.root_path()) {
    return Error::other("cannot export into " + destination.string() + ": it names no folder of its own");
  }
  return abs;
}

Status writable(const fs::path& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return Error::from_errno(errno, "cannot write into " + folder.string());
  return ok();
}

// ---- where a destination stages ----

// The destination's real path and the folder that holds its staging folders and lock file.
struct Place {
  fs::path destination;
  fs::path folder;
  std::string tag;  // names this destination's staging folders and lock file within `folder`

  fs::path lock_file() const { return folder / (std::string(kPrefix) + tag + ".lock"); }
  std::string staging_prefix() const { return std::string(kPrefix) + tag + "-"; }
};

// Resolves the destination as an export sees it. With `create`, missing parent folders are made;
// without it nothing is, and the nearest existing folder is checked instead.
Result<Place> resolve_place(const fs::path& destination, bool create, const StagingFileOps& ops) {
  QRN_TRY(fs::path abs, destination_folder(destination));
  std::error_code ec;
  fs::path real;
  if (lexists(abs)) {
    const fs::file_status st = fs::status(abs, ec);
    if (!fs::exists(st)) {
      return Error::other("destination " + destination.string() + " is a symbolic link to nothing");
    }
    if (!fs::is_directory(st)) return Error::other("destination " + destination.string() + " exists and is not a folder");
    real = fs::canonical(abs, ec);
    if (ec) return Error::from_errno(ec.value(), "resolving " + destination.string());
    if (!real.has_filename() || real == real.root_path()) {
      return Error::other("cannot export into " + destination.string() + ": it names no folder of its own");
    }
  } else {
    fs::path existing = abs.parent_path();
    while (!lexists(existing) && existing.has_relative_path()) existing = existing.parent_path();
    if (!fs::is_directory(existing, ec)) {
      return Error::from_errno(ENOTDIR, "creating folder " + abs.parent_path().string());
    }
    QRN_CHECK(writable(existing));
    if (!create) return Place{abs, abs.parent_path(), {}};
    QRN_CHECK(create_folders(abs.parent_path()));
    const fs::path parent = fs::canonical(abs.parent_path(), ec);
    if (ec) return Error::from_errno(ec.value(), "resolving " + abs.parent_path().string());
    real = parent / abs.filename();
  }
  Place place{real, real.parent_path(), hex64(name_hash(real.filename().string()))};
  // A mount point's parent is another file system: its staging goes inside it.
  if (lexists(real) && !ops.same_mount(real, place.folder)) place.folder = real;
  QRN_CHECK(writable(place.folder));
  if (place.folder != real && lexists(real)) QRN_CHECK(writable(real));
  return place;
}

}  // namespace

int rename_path(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()); }

int remove_path(const fs::path& path) { return ::remove(path.c_str()); }

bool on_same_mount(const fs::path& a, const fs::path& b) {
#ifdef STATX_MNT_ID
  struct statx sa {};
  struct statx sb {};
  if (::statx(AT_FDCWD, a.c_str(), 0, STATX_MNT_ID, &sa) == 0 &&
      ::statx(AT_FDCWD, b.c_str(), 0, STATX_MNT_ID, &sb) == 0 && (sa.stx_mask & sb.stx_mask & STATX_MNT_ID) != 0) {
    return sa.stx_mnt_id == sb.stx_mnt_id;
  }
#endif
  struct stat sa2 {};
  struct stat sb2 {};
  if (::stat(a.c_str(), &sa2) != 0 || ::stat(b.c_str(), &sb2) != 0) return true;  // the rename will say
  return sa2.st_dev == sb2.st_dev;
}

// ---- the lock ----

// An exclusive flock on a destination's lock file, held from `acquire` to destruction, when the
// file is removed. Whoever finds the file replaced after locking it (its holder removed it in
// between) locks the new one instead, so two exports never hold locks on different files.
class ExportLock {
 public:
  [[nodiscard]] static Result<std::unique_ptr<ExportLock>> acquire(const Place& place) {
    const fs::path path = place.lock_file();
    for (int attempt = 0; attempt < 16; ++attempt) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) return Error::from_errno(errno, "creating lock file " + path.string());
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Error::other("another export is writing into " + place.destination.string());
        return Error::from_errno(e, "locking " + path.string());
      }
      struct stat held {};
      struct stat named {};
      if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        return std::unique_ptr<ExportLock>(new ExportLock(fd, path));
      }
      ::close(fd);
    }
    return Error::other("could not lock " + path.string() + ": it keeps being replaced");
  }

  ~ExportLock() {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

 private:
  ExportLock(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  fs::path path_;
};

namespace {

// ---- moves and the journal ----

// One step of a commit: an item of the old world moved aside, or a staged item moved in.
struct Step {
  bool in = false;
  size_t item = 0;  // index into kExportedWorldItems
};

struct Move {
  fs::path from;
  fs::path to;
  bool in = false;
  size_t item = 0;
};

fs::path item_path(const fs::path& root, size_t item) { return root / fs::path(std::string(kExportedWorldItems[item])); }

std::vector<Move> moves_of(const std::vector<Step>& plan, const fs::path& destination, const fs::path& staging) {
  std::vector<Move> out;
  for (const Step& s : plan) {
    const fs::path aside = staging / std::string(kReplaced) / std::to_string(s.item);
    if (s.in) out.push_back({item_path(staging, s.item), item_path(destination, s.item), true, s.item});
    else out.push_back({item_path(destination, s.item), aside, false, s.item});
  }
  return out;
}

// Whether a planned move has happened, from what is on disk: a rename either happened or not.
bool happened(const Move& m) { return m.in ? !lexists(m.from) : lexists(m.to); }

// Every old item present goes aside first, then every staged item comes in.
std::vector<Step> plan_commit(const fs::path& destination, const fs::path& staging) {
  std::vector<Step> plan;
  for (size_t i = 0; i < kExportedWorldItems.size(); ++i) {
    if (lexists(item_path(destination, i))) plan.push_back({false, i});
  }
  for (size_t i = 0; i < kExportedWorldItems.size(); ++i) {
    if (lexists(item_path(staging, i))) plan.push_back({true, i});
  }
  return plan;
}

// The journal: a first line, the plan ("plan a0 a4 i0 i4": aside or in, item index), then the
// destination's real path to the end of the file.
std::string journal_text(const fs::path& destination, const std::vector<Step>& plan) {
  std::string out = std::string(kJournalMagic) + "\nplan";
  for (const Step& s : plan) out += (s.in ? " i" : " a") + std::to_string(s.item);
  return out + "\n" + destination.string();
}

Status write_journal(const fs::path& staging, const fs::path& destination, const std::vector<Step>& plan) {
  const std::string text = journal_text(destination, plan);
  return core::write_file_atomic(staging / std::string(kJournal), as_bytes(text));
}

struct Journal {
  std::vector<Step> plan;
  fs::path destination;
};

Result<Journal> parse_journal(std::string_view text) {
  auto bad = [] { return Error::invalid_data("not a staging journal"); };
  const size_t first = text.find('\n');
  if (first == std::string_view::npos || text.substr(0, first) != kJournalMagic) return bad();
  const size_t second = text.find('\n', first + 1);
  if (second == std::string_view::npos) return bad();
  std::string_view plan = text.substr(first + 1, second - first - 1);
  if (plan.substr(0, 4) != "plan") return bad();
  plan.remove_prefix(4);
  Journal j;
  while (!plan.empty()) {
    if (plan.size() < 3 || plan[0] != ' ' || (plan[1] != 'a' && plan[1] != 'i')) return bad();
    const bool in = plan[1] == 'i';
    plan.remove_prefix(2);
    const size_t end = std::min(plan.find(' '), plan.size());
    if (end != 1 || plan[0] < '0' || static_cast<size_t>(plan[0] - '0') >= kExportedWorldItems.size()) return bad();
    j.plan.push_back({in, static_cast<size_t>(plan[0] - '0')});
    plan.remove_prefix(end);
  }
  j.destination = fs::path(std::string(text.substr(second + 1)));
  return j;
}

Status make_move(const Move& m, const StagingFileOps& ops) {
  QRN_CHECK(create_folders(m.to.parent_path()));
  if (ops.rename(m.from, m.to) != 0) {
    return Error::from_errno(errno, "moving " + m.from.string() + " to " + m.to.string());
  }
  return ok();
}

// Moves back every move marked done, newest first; false when one could not be put back.
bool undo_moves(const std::vector<Move>& moves, const std::vector<bool>& done, const StagingFileOps& ops) {
  bool all = true;
  for (size_t k = moves.size(); k-- > 0;) {
    if (done[k] && ops.rename(moves[k].to, moves[k].from) != 0) all = false;
  }
  return all;
}

// Removes a folder and everything below it, links not followed, its journal first: from then on
// nothing in it is needed to settle a commit. Goes on past entries it cannot remove and reports
// the first failure.
Status remove_tree(const fs::path& root, const StagingFileOps& ops) {
  std::optional<Error> first;
  auto remove = [&](const fs::path& p) {
    if (ops.remove(p) != 0 && errno != ENOENT && !first) first = Error::from_errno(errno, "removing " + p.string());
  };
  remove(root / std::string(kJournal));
  std::vector<fs::path> folders{root};
  std::vector<fs::path> order;  // folders, parents before children
  std::error_code ec;
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    order.push_back(folder);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        folders.push_back(it->path());
      } else {
        remove(it->path());
      }
    }
  }
  for (size_t k = order.size(); k-- > 0;) remove(order[k]);
  if (first) return std::move(*first);
  return ok();
}

// ---- recovery of interrupted exports ----

// Finishes or undoes the moves of one staging folder left by a dead export into `place`, then
// removes it. Returns the note to log, or nothing for a folder of another destination.
Result<std::optional<std::string>> recover_one(const Place& place, const fs::path& staging, const StagingFileOps& ops) {
  const std::string into = " an interrupted export into " + place.destination.string();
  const std::string removed = "removed its staging folder " + staging.string();
  Result<Bytes> bytes = core::read_whole_file(staging / std::string(kJournal), 1 << 16);
  std::vector<Move> moves;
  if (bytes) {
    QRN_TRY(Journal journal, parse_journal(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    if (journal.destination != place.destination) return std::optional<std::string>();
    moves = moves_of(journal.plan, place.destination, staging);
  } else if (bytes.error().kind() != ErrorKind::NotFound) {
    return std::move(bytes).error();
  }
  // A staging folder gets its journal before anything is moved; without one it moved nothing.
  std::vector<bool> done;
  for (const Move& m : moves) done.push_back(happened(m));
  const auto moved = static_cast<size_t>(std::count(done.begin(), done.end(), true));
  std::string note;
  if (moved == 0) {
    note = "[export] cleared" + into + " that had moved nothing: " + removed;
  } else if (std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.in && happened(m); })) {
    // The new world had begun to move in: the rest of it follows. An item whose new version has
    // moved in is never moved aside, whatever became of the old one.
    auto moved_in = [&](size_t item) {
      for (size_t k = 0; k < moves.size(); ++k) {
        if (moves[k].in && done[k] && moves[k].item == item) return true;
      }
      return false;
    };
    for (size_t k = 0; k < moves.size(); ++k) {
      if (done[k]) continue;
      if (!moves[k].in && (!lexists(moves[k].from) || moved_in(moves[k].item))) continue;
      QRN_CHECK(make_move(moves[k], ops));
    }
    note = "[export] finished" + into + " (" + std::to_string(moves.size() - moved) + " of " +
           std::to_string(moves.size()) + " moves were left): " + removed;
  } else {
    if (!undo_moves(moves, done, ops)) {
      return Error::other("putting back what it had moved aside from " + place.destination.string());
    }
    note = "[export] undid" + into + " (" + std::to_string(moved) + " items put back): " + removed;
  }
  QRN_CHECK(remove_tree(staging, ops));
  return std::optional<std::string>(std::move(note));
}

// Under the destination's lock every staging folder of that destination belongs to a dead export.
Result<std::vector<std::string>> recover_interrupted(const Place& place, const StagingFileOps& ops) {
  std::vector<fs::path> left;
  std::error_code ec;
  for (fs::directory_iterator it(place.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(place.staging_prefix(), 0) == 0 && it->is_directory(ec) && !it->is_symlink(ec)) {
      left.push_back(it->path());
    }
  }
  if (ec) return Error::from_errno(ec.value(), "reading folder " + place.folder.string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> notes;
  for (const fs::path& staging : left) {
    QRN_TRY(std::optional<std::string> note,
            recover_one(place, staging, ops).context("recovering the interrupted export in " + staging.string()));
    if (note) notes.push_back(std::move(*note));
  }
  return notes;
}

}  // namespace

// ---- ExportStaging ----

ExportStaging::ExportStaging(fs::path destination, fs::path folder, StagingFileOps ops,
                             std::unique_ptr<ExportLock> lock, std::vector<std::string> notes)
    : destination_(std::move(destination)),
      folder_(folder),
      sink_(std::move(folder)),
      ops_(std::move(ops)),
      lock_(std::move(lock)),
      notes_(std::move(notes)) {}

Status ExportStaging::check(const fs::path& destination) {
  Result<Place> place = resolve_place(destination, false, StagingFileOps{});
  if (!place) return std::move(place).error();
  return ok();
}

Result<ExportStaging> ExportStaging::begin(const fs::path& destination, StagingFileOps ops) {
  QRN_TRY(Place place, resolve_place(destination, true, ops));
  QRN_TRY(std::unique_ptr<ExportLock> lock, ExportLock::acquire(place));
  QRN_TRY(std::vector<std::string> notes, recover_interrupted(place, ops));
  const std::string prefix = place.staging_prefix() + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 32; ++attempt) {
    fs::path folder = place.folder / (prefix + hex64(random64()));
    if (::mkdir(folder.c_str(), 0777) == 0) {
      ExportStaging staging(place.destination, std::move(folder), std::move(ops), std::move(lock), std::move(notes));
      QRN_CHECK(write_journal(staging.folder_, staging.destination_, {}));
      return staging;
    }
    if (errno != EEXIST) return Error::from_errno(errno, "creating staging folder " + folder.string());
  }
  return Error::other("no unused staging folder name in " + place.folder.string());
}

ExportStaging::ExportStaging(ExportStaging&& other) noexcept
    : destination_(std::move(other.destination_)),
      folder_(std::move(other.folder_)),
      sink_(other.sink_),
      ops_(std::move(other.ops_)),
      lock_(std::move(other.lock_)),
      notes_(std::move(other.notes_)) {
  other.folder_.clear();
}

ExportStaging::~ExportStaging() { remove_folder(); }

void ExportStaging::remove_folder() {
  if (folder_.empty()) return;
  (void)remove_tree(folder_, ops_);
  folder_.clear();
}

Status ExportStaging::commit() {
  assert(!folder_.empty() && "commit of a staging that is gone");
  if (!lexists(destination_)) {
    // The staging folder becomes the world whole; without its journal, a death before the rename
    // leaves a folder that the next export simply removes.
    if (::unlink((folder_ / std::string(kJournal)).c_str()) != 0) {
      return Error::from_errno(errno, "removing " + (folder_ / std::string(kJournal)).string());
    }
    if (ops_.rename(folder_, destination_) == 0) {
      folder_.clear();
      lock_.reset();
      return ok();
    }
    // Someone made the destination meanwhile: merge into it like into any existing world.
    if (errno != EEXIST && errno != ENOTEMPTY) {
      return Error::from_errno(errno, "moving the world into " + destination_.string());
    }
  }
  std::error_code ec;
  if (!fs::is_directory(destination_, ec)) {
    return Error::other("destination " + destination_.string() + " is not a folder");
  }
  QRN_CHECK(merge_into_destination());
  remove_folder();
  lock_.reset();
  return ok();
}

Status ExportStaging::merge_into_destination() {
  const std::vector<Step> plan = plan_commit(destination_, folder_);
  QRN_CHECK(write_journal(folder_, destination_, plan));
  const fs::path aside_folder = folder_ / std::string(kReplaced);
  if (::mkdir(aside_folder.c_str(), 0700) != 0) {
    return Error::from_errno(errno, "creating folder " + aside_folder.string());
  }
  const std::vector<Move> moves = moves_of(plan, destination_, folder_);
  std::vector<bool> done(moves.size(), false);
  for (size_t k = 0; k < moves.size(); ++k) {
    Status moved = make_move(moves[k], ops_);
    if (moved) {
      done[k] = true;
      continue;
    }
    if (!undo_moves(moves, done, ops_)) {
      // The old items that could not go back stay in the staging folder, and its journal lets the
      // next export into this destination finish putting them back.
      const fs::path kept = folder_;
      folder_.clear();
      return std::move(moved).context("the old world stays in " + kept.string() + " for the next export to restore");
    }
    return moved;
  }
  return ok();
}

}  // namespace quarrend::io::anvil

#include "core/store/slot_file.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "core/slot_capacity.hpp"
#include "core/platform/disk_full.hpp"
#include "core/platform/log.hpp"

namespace quarrend::core {
namespace {

constexpr std::string_view kScratchPrefix = "quarrend_paging_";
constexpr std::string_view kScratchSuffix = ".scratch";
// Names tried by create_fresh_scratch before it gives up on the temporary folder.
constexpr int kFreshNameAttempts = 64;

std::atomic<uint64_t> fresh_scratch_counter{0};

std::filesystem::path temp_folder() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec || dir.empty()) return "/tmp";
  return dir;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

SlotFile::SlotFile(std::filesystem::path path, core::File file, uint64_t tiles, uint64_t slots_per_tile)
    : path_(std::move(path)), tiles_(tiles), slots_per_tile_(slots_per_tile), file_(std::move(file)) {
  inner_.slots.resize(tiles * slots_per_tile);
}

SlotFile::SlotFile(SlotFile&& other) noexcept
    : path_(std::move(other.path_)),
      tiles_(other.tiles_),
      slots_per_tile_(other.slots_per_tile_),
      inner_(std::move(other.inner_)),
      file_(std::move(other.file_)) {
  other.path_.clear();
}

SlotFile::~SlotFile() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

Result<SlotFile> SlotFile::create_scratch(const std::filesystem::path& path, uint64_t tiles, uint64_t slots_per_tile) {
  QRN_TRY(core::File file, core::File::open(path, core::File::Mode::CreateNew).context("creating scratch " + path.string()));
  return SlotFile(path, std::move(file), tiles, slots_per_tile);
}

Result<SlotFile> SlotFile::create_fresh_scratch(uint64_t tiles, uint64_t slots_per_tile) {
  for (int attempt = 1;; ++attempt) {
    const std::filesystem::path path = planes::fresh_scratch_path();
    Result<SlotFile> made = create_scratch(path, tiles, slots_per_tile);
    if (made) return made;
    // Someone else holds this name (a file left by an earlier process with our id, or a planted
    // one): leave it alone and take the next number.
    const auto& root = made.error().links().back();
    if (root.os_error != EEXIST || attempt >= kFreshNameAttempts) return made;
  }
}

namespace {

// A caller's place among those that wait for the mutex or hold it, ahead of the yielding reads.
struct UrgentTurn {
  explicit UrgentTurn(std::atomic<uint32_t>& n) : count(n) { count.fetch_add(1, std::memory_order_acq_rel); }
  ~UrgentTurn() { count.fetch_sub(1, std::memory_order_acq_rel); }
  UrgentTurn(const UrgentTurn&) = delete;
  UrgentTurn& operator=(const UrgentTurn&) = delete;
  std::atomic<uint32_t>& count;
};

}  // namespace

Status SlotFile::write_tile(uint64_t t, std::span<const Bytes> blobs) {
  if (t >= tiles_) {
    return Error::invalid_data("tile " + std::to_string(t) + " past the " + std::to_string(tiles_) +
                               " tiles of " + path_.string());
  }
  if (blobs.size() > slots_per_tile_) {
    return Error::invalid_data(std::to_string(blobs.size()) + " blobs for a tile of " +
                               std::to_string(slots_per_tile_) + " slots");
  }
  const UrgentTurn turn(urgent_);
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < blobs.size(); ++i) {
    SlotEntry& e = inner_.slots[t * slots_per_tile_ + i];
    const Bytes& blob = blobs[i];
    if (e.capacity != 0 && blob.size() <= e.capacity) {
      if (Status w = file_.write_at(e.offset, blob); !w) return core::map_disk_full(std::move(w).error(), path_);
      e.len = static_cast<uint32_t>(blob.size());
      continue;
    }
    const std::optional<uint32_t> capacity = slot_capacity(blob.size());
    if (!capacity) {
      return Error(ErrorKind::Unsupported, "slot blob of " + std::to_string(blob.size()) +
                                               " bytes is too large for " + path_.string());
    }
    if (Status w = file_.write_at(inner_.end, blob); !w) return core::map_disk_full(std::move(w).error(), path_);
    e = {inner_.end, *capacity, static_cast<uint32_t>(blob.size())};
    inner_.end += *capacity;
  }
  return ok();
}

Result<std::vector<Bytes>> SlotFile::read_tile(uint64_t t, bool yielding) const {
  if (t >= tiles_) {
    return Error::invalid_data("tile " + std::to_string(t) + " past the " + std::to_string(tiles_) +
                               " tiles of " + path_.string());
  }
  std::optional<UrgentTurn> turn;
  if (yielding) {
    // Let every other caller go first: one that comes while this read holds the mutex waits for
    // this one read only.
    while (urgent_.load(std::memory_order_acquire) != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  } else {
    turn.emplace(urgent_);
  }
  std::lock_guard lock(mutex_);
  std::vector<Bytes> blobs(slots_per_tile_);
  for (uint64_t s = 0; s < slots_per_tile_; ++s) {
    const SlotEntry& e = inner_.slots[t * slots_per_tile_ + s];
    if (e.len == 0) continue;
    blobs[s].resize(e.len);
    QRN_CHECK(file_.read_at(e.offset, blobs[s].data(), e.len));
  }
  return blobs;
}

slotfile::Inner SlotFile::table() const {
  std::lock_guard lock(mutex_);
  return inner_;
}

namespace planes {

std::filesystem::path fresh_scratch_path() {
  const uint64_t n = fresh_scratch_counter.fetch_add(1);
  std::string name(kScratchPrefix);
  name += std::to_string(::getpid());
  name += '_';
  name += std::to_string(n);
  name += kScratchSuffix;
  return temp_folder() / name;
}

SweepResult sweep_scratches(bool mine, std::string_view label) {
  return sweep_scratches_in(temp_folder(), static_cast<uint64_t>(::getpid()), mine, label);
}

SweepResult sweep_scratches_in(const std::filesystem::path& folder, uint64_t pid, bool mine, std::string_view label) {
  const std::string own_prefix = std::string(kScratchPrefix) + std::to_string(pid) + "_";
  SweepResult done;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return done;
  std::vector<std::filesystem::path> doomed;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.size() < kScratchPrefix.size() || !starts_with(name, kScratchPrefix) || !ends_with(name, kScratchSuffix)) {
      continue;
    }
    if (starts_with(name, own_prefix) == mine) doomed.push_back(it->path());
  }
  for (const std::filesystem::path& path : doomed) {
    std::error_code size_ec;
    const uint64_t size = std::filesystem::file_size(path, size_ec);
    std::error_code rm_ec;
    if (!std::filesystem::remove(path, rm_ec) || rm_ec) continue;
    ++done.files;
    done.bytes += size_ec ? 0 : size;
  }
  if (done.files > 0) {
    log::info("[paging] deleted " + std::to_string(done.files) + " " + std::string(label) + " (" +
              std::to_string(done.bytes / 1048576) + " MiB)");
  }
  return done;
}

}  // namespace planes

}  // namespace quarrend::core

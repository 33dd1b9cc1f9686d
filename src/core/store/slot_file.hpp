// The paging scratch file (`SlotFile`): a private file in the temporary folder holding the encoded
// slots of every tile of one tile store. A slot is rewritten in place when its new blob fits the
// room of its extent, and appended otherwise; old extents are abandoned, so the file only grows.
// The slot table lives only in memory: the file means nothing without its store, and it is
// deleted when the store drops it.
//
// Concurrency: `write_tile` and `read_tile` may be called from any thread. Each holds the table's
// mutex for its whole run, so a tile's slots are written and read as a unit and all I/O of one
// file is serialized. The mutex is never held while waiting for anything else. A yielding read (a
// background walk over many tiles) takes the mutex only while no other caller waits for it, so
// the interface's own loads never queue behind a walk's stream of reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/platform/file.hpp"

namespace quarrend::core {

// Where one slot lies: its extent [offset, offset + capacity) and the length of its blob. All
// zero for a slot never written.
struct SlotEntry {
  uint64_t offset = 0;
  uint32_t capacity = 0;
  uint32_t len = 0;
  friend bool operator==(const SlotEntry&, const SlotEntry&) = default;
};

namespace slotfile {

struct Inner {
  std::vector<SlotEntry> slots;  // slot s of tile t at t × slots_per_tile + s
  uint64_t end = 0;              // where the next appended extent starts
};

}  // namespace slotfile

class SlotFile {
 public:
  // Creates the scratch file at `path` for `tiles` tiles of `slots_per_tile` slots. The file is
  // made new, readable by its owner only, without following a link at that name; an existing
  // name is an error ("creating scratch <path>"), never truncated.
  [[nodiscard]] static Result<SlotFile> create_scratch(const std::filesystem::path& path, uint64_t tiles,
                                                       uint64_t slots_per_tile);
  // Creates a scratch file under the next free scratch name of this process, skipping names that
  // already exist.
  [[nodiscard]] static Result<SlotFile> create_fresh_scratch(uint64_t tiles, uint64_t slots_per_tile);

  SlotFile(SlotFile&& other) noexcept;
  SlotFile& operator=(SlotFile&&) = delete;
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;
  // Deletes the file by name (errors ignored) and closes it.
  ~SlotFile();

  // Writes blob i of `blobs` as slot i of tile t: in place when it fits the slot's extent, else
  // appended at the end with room for growth. At the first failing write the slots already
  // written stay updated and the failing one keeps its old place. Disk-full errors carry their
  // own text.
  [[nodiscard]] Status write_tile(uint64_t t, std::span<const Bytes> blobs);
  // The blobs of every slot of tile t; a slot never written, or written empty, gives an empty
  // blob without touching the file. I/O errors come back as they are.
  [[nodiscard]] Result<std::vector<Bytes>> read_tile(uint64_t t, bool yielding = false) const;

  const std::filesystem::path& path() const { return path_; }
  uint64_t slots_per_tile() const { return slots_per_tile_; }
  uint64_t tiles() const { return tiles_; }
  // A copy of the table and end offset, for tests and diagnostics.
  slotfile::Inner table() const;

 private:
  SlotFile(std::filesystem::path path, core::File file, uint64_t tiles, uint64_t slots_per_tile);

  std::filesystem::path path_;  // empty once moved from: nothing to delete
  uint64_t tiles_;
  uint64_t slots_per_tile_;
  mutable std::mutex mutex_;
  // Callers other than yielding reads that wait for the mutex or hold it.
  mutable std::atomic<uint32_t> urgent_{0};
  slotfile::Inner inner_;  // guarded by mutex_
  core::File file_;
};

namespace planes {

// A new scratch file name in the temporary folder: "quarrend_paging_" + process id + "_" + a
// per-process counter from 0 + ".scratch". Never touches the file system.
std::filesystem::path fresh_scratch_path();

// What a sweep deleted.
struct SweepResult {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// Deletes the paging scratch files in the temporary folder that belong to this process (mine)
// or to any other (not mine), whether or not that process still runs, and logs
// "[paging] deleted <n> <label> (<MiB> MiB)" when it deleted anything. Never fails: an unreadable
// folder or entry and failed deletions are skipped. Interface thread.
SweepResult sweep_scratches(bool mine, std::string_view label);
// The same over a given folder and process id.
SweepResult sweep_scratches_in(const std::filesystem::path& folder, uint64_t pid, bool mine, std::string_view label);

}  // namespace planes

}  // namespace quarrend::core

// The two host types a script's `apply(map, p)` works with, and what a run shares with them:
//
//   Map2d       a width × height grid of 32-bit floats; copies share the cells until one of them
//               is written (copy-on-write), so scripts see independent values.
//   MapHandle   the script's "Map": shared references to the run's working project (behind its
//               own mutex), its progress record, its outputs table, the block colour table and
//               the selection. Copies refer to the same data.
//   ScriptProgress, OutputValue   what the run shares with its caller and hands back.
//
// Locks: `SharedProject::mutex` (through `ProjectLock`), `MapHandle::outputs->mutex` and
// `ScriptProgress::status_mutex` are never nested; each map function holds one of them for its
// own call only.
//
// Concurrency: a Map2d and a MapHandle belong to the run's thread. `ScriptProgress` is shared with
// the user-interface thread, which reads the counters and the status and raises `cancelled`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/nodes/node_graph.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/plane_storage.hpp"
#include "core/selection/selection_mask.hpp"

namespace quarrend::scripting::api {

class Map2d {
 public:
  // Each side at most this many cells when built by `new_map2d`.
  static constexpr uint64_t kMaxSide = 65536;

  Map2d() : data_(std::make_shared<std::vector<float>>()) {}
  // A grid of zeros; the caller has checked that it may be allocated.
  Map2d(uint64_t width, uint64_t height)
      : data_(std::make_shared<std::vector<float>>(width * height, 0.0f)), width_(width), height_(height) {}
  // A grid over shared cells (parameter grids, outputs); `data` holds width × height values.
  Map2d(std::shared_ptr<const std::vector<float>> data, uint64_t width, uint64_t height)
      : data_(std::const_pointer_cast<std::vector<float>>(std::move(data))), width_(width), height_(height) {}

  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }
  const std::vector<float>& data() const { return *data_; }
  // The cells as a shared read-only list (outputs, the next pass's parameter).
  std::shared_ptr<const std::vector<float>> shared_data() const { return data_; }
  // Writable cells; copied first when another grid shares them.
  std::vector<float>& data_mut() {
    if (data_.use_count() > 1) data_ = std::make_shared<std::vector<float>>(*data_);
    return *data_;
  }
  bool shares_data_with(const Map2d& o) const { return data_ == o.data_; }

 private:
  std::shared_ptr<std::vector<float>> data_;
  uint64_t width_ = 0;
  uint64_t height_ = 0;
};

// A run's progress, shared by the caller and the run. Relaxed access is enough: the fields are
// shown and polled, never used to order other memory.
struct ScriptProgress {
  std::mutex status_mutex;
  std::string status;
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{1};
  std::atomic<bool> cancelled{false};

  std::string status_copy() {
    std::lock_guard lock(status_mutex);
    return status;
  }
  void cancel() { cancelled.store(true, std::memory_order_relaxed); }
  bool is_cancelled() const { return cancelled.load(std::memory_order_relaxed); }
};

struct OutputColor {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const OutputColor&, const OutputColor&) = default;
};
struct OutputMaterial {
  int64_t index = 0;
  friend bool operator==(const OutputMaterial&, const OutputMaterial&) = default;
};
// A named result of a run: a grid, a colour or a material index (variant order is fixed).
using OutputValue = std::variant<Map2d, OutputColor, OutputMaterial>;
using Outputs = std::map<std::string, OutputValue>;

struct SharedOutputs {
  std::mutex mutex;
  Outputs values;
};

// The run's working copy of the project behind the lock every map function takes, unless the
// run's own thread is its only user (`owned_by_run`, a run's private copy): a pass over every
// cell then pays no lock per call.
struct SharedProject {
  explicit SharedProject(core::TerrainProject p, bool owned = false) : project(std::move(p)), owned_by_run(owned) {}
  std::mutex mutex;
  core::TerrainProject project;
  const bool owned_by_run;
};

// What a map function holds for its call: the project's lock, or nothing for a project its run
// owns.
class ProjectLock {
 public:
  explicit ProjectLock(SharedProject& shared) : mutex_(shared.owned_by_run ? nullptr : &shared.mutex) {
    if (mutex_ != nullptr) mutex_->lock();
  }
  ~ProjectLock() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;

 private:
  std::mutex* mutex_;
};

// The memory figures a grid is checked against before it is allocated (tests give their own).
using MemoryFigures = std::function<std::optional<core::planes::MemFigures>()>;

using BlockColors = std::shared_ptr<const std::vector<core::BlockColor>>;
using SharedSelection = std::shared_ptr<const core::SelectionMask>;

struct MapHandle {
  std::shared_ptr<SharedProject> project;
  std::shared_ptr<ScriptProgress> progress;
  std::shared_ptr<SharedOutputs> outputs;
  BlockColors block_colors;
  SharedSelection selection;
  bool exclude_selection = false;

  static MapHandle make(std::shared_ptr<SharedProject> project, std::shared_ptr<ScriptProgress> progress,
                        BlockColors block_colors, SharedSelection selection, bool exclude_selection) {
    return MapHandle{std::move(project), std::move(progress), std::make_shared<SharedOutputs>(),
                     std::move(block_colors), std::move(selection), exclude_selection};
  }
};

}  // namespace quarrend::scripting::api

// The terrain undo history: two stacks of steps (undo and redo), each step a `Patch` with the id
// it was pushed under, bounded by a step limit and by a byte budget over the steps' size
// estimates; and the capture of the edit in progress, which `end_stroke` closes into one step.
//
// Sections: history · a step written a share at a time · edit capture.
//
// Pure data; used on the interface thread only, with no lock. `undo` and `redo` need the project
// alone; captures only read it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/edit/undo/capture.hpp"
#include "core/edit/undo/patch.hpp"

namespace quarrend::core {

class UndoRedo {
 public:
  struct Entry {
    uint64_t id = 0;
    Patch patch;
  };

  UndoRedo(uint64_t max_steps, uint64_t max_bytes) : max_steps_(max_steps), max_bytes_(max_bytes) {}

  // ---- history ----------------------------------------------------------------------------------

  // Appends one step under the next id and empties the redo stack. A full stack drops its oldest
  // step first; then the oldest steps go while the estimates exceed the budget, but the newest
  // step always stays.
  void push(Patch patch);
  // A whole-project difference as one packed step.
  void push(UndoDiff diff);
  // Computes the difference of the two projects and pushes it; its rectangle, or none when they
  // do not differ (nothing is pushed). Tiles that could not be read are added to `losses`.
  std::optional<CellRect> push_diff(const TerrainProject& before, const TerrainProject& after,
                                    Losses* losses = nullptr);
  // A placed-object step; nothing when both lists are equal.
  void push_placed(std::vector<PlacedObject> before, std::vector<PlacedObject> after);
  // Whole-map painting steps from the project operation's change lists; nothing when empty.
  void push_global_biome(CellRect rect, std::vector<ByteChange> changes);
  void push_global_surface(CellRect rect, std::vector<ByteChange> changes);
  void push_global_stack(uint8_t kind, CellRect rect, uint8_t layer, bool remove,
                         std::vector<LayerChange> changes);
  // A water tool's journal as a water step, a fluid step, or both in one list (water first).
  void push_water_cells(CellRect rect, std::span<const WaterEdit> journal);
  // Writes the newest step's before values back and moves it to the redo stack; none when there
  // is nothing to undo. The losses say which part of the step could not be written.
  [[nodiscard]] std::optional<StepResult> undo(TerrainProject& project);
  [[nodiscard]] std::optional<StepResult> redo(TerrainProject& project);
  // Forgets both stacks and the pending capture; ids keep counting.
  void clear();
  // Stores the limit and trims both stacks to it, the steps farthest from the present first.
  void set_max_steps(uint64_t n);
  // Undo ids newest first, redo ids next-to-redo first.
  std::pair<std::vector<uint64_t>, std::vector<uint64_t>> step_ids() const;

  bool empty() const { return undo_.empty(); }
  size_t undo_count() const { return undo_.size(); }
  size_t redo_count() const { return redo_.size(); }
  // The id of the newest undo step; none when the history is empty.
  std::optional<uint64_t> last_id() const;
  // The id of the step the next redo would apply.
  std::optional<uint64_t> next_redo_id() const;
  const Entry* newest() const { return undo_.empty() ? nullptr : &undo_.back(); }
  uint64_t max_steps() const { return max_steps_; }
  uint64_t max_bytes() const { return max_bytes_; }

  // ---- a step written a share at a time ----------------------------------------------------------
  // A packed step of more than `kShareWriteTiles` tiles can be written a share per frame, so that
  // the window keeps drawing: `begin_write` starts it (the step stays on its stack), `write_share`
  // writes the next share, and `end_write` moves it to the other stack once every tile is written,
  // as `undo` and `redo` would have. Meanwhile the history takes no push, undo or redo (refused:
  // none), trims never drop the step, and `clear` abandons the write.

  // Whether the next undo (redo true: redo) is a step written a share at a time.
  bool shares_next(bool redo) const;
  // Starts writing the next undo or redo step; false when it is no such step or a write runs.
  bool begin_write(bool redo);
  bool writing() const { return writing_.has_value(); }
  // Whether the running write is a redo.
  bool writing_redo() const { return writing_ && writing_->redo; }
  // Writes the next share into the project, stopping once `budget` has passed; true once the
  // whole step is written (also when no write runs).
  bool write_share(TerrainProject& project, std::chrono::nanoseconds budget);
  // Tiles written and tiles in the step; zeros when no write runs.
  std::pair<uint64_t, uint64_t> write_progress() const;
  // Ends a write whose every tile is written: the step moves, the grids are compacted, and the
  // result is what `undo` or `redo` would have given. None when no finished write runs.
  [[nodiscard]] std::optional<StepResult> end_write(TerrainProject& project);

  // ---- edit capture -----------------------------------------------------------------------------
  // An edit opens a capture once, captures what each change may touch before making it, reports
  // what it changed, and closes. Opening while a capture is pending keeps the pending one, and a
  // capture call of the other form is ignored.

  void begin_tiles();
  void begin_sparse(SparseTarget target);
  // The cells of the rectangle (inclusive, inside the map) for the pending sparse capture.
  void capture_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  // The cells of a dab's scratch list for the pending sparse capture.
  void capture_scratch(const TerrainProject& project, std::span<const CellWeight> scratch);
  // The cells (x0 + i, z) whose weights[i] is positive, for the pending sparse capture: a dab's
  // row, captured as `capture_scratch` would capture the same cells listed.
  void capture_row(const TerrainProject& project, uint64_t z, uint64_t x0, std::span<const float> weights);
  // Every tile the rectangle meets (the far corner clamped to the map) for a pending tiles capture.
  void capture_tiles_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  // Widens the pending capture's changed rectangle.
  void record_rect(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  // Closes the pending capture into one step of what really changed (none when nothing did, or
  // when no change was ever reported). Returns what the step leaves out: cells and tiles that
  // could not be read, whose change cannot be undone.
  Losses end_stroke(const TerrainProject& project);
  bool capturing() const { return pending_.has_value(); }

 private:
  std::deque<Entry> undo_;
  std::deque<Entry> redo_;
  uint64_t next_step_ = 0;
  uint64_t max_steps_;
  uint64_t max_bytes_;
  std::optional<Pending> pending_;
  struct Writing {
    bool redo = false;
    uint64_t id = 0;
    PackedWrite write;
  };
  std::optional<Writing> writing_;
};

}  // namespace quarrend::core

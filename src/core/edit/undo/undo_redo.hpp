// The terrain undo history in its first form: whole-project height differences and placed-object
// list changes pushed as steps, entry ids, the step limit and the byte budget, and stepping back
// and forth between the two lists. Brush captures and the other entry kinds come with the editing
// tools.
//
// Pure data; used on the interface thread only. `UndoDiff::compute` only reads both projects.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/project/terrain_project.hpp"

namespace quarrend::core {

// An inclusive cell rectangle.
struct CellRect {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The heights a whole-project change replaced, over the rectangle of the changed cells.
struct UndoDiff {
  CellRect rect;
  std::vector<float> before;  // row-major over rect
  std::vector<float> after;

  // The difference of two projects of equal size; none when the sizes differ or no height
  // changed. NaN heights compare by their bits, so a NaN left in place is no change.
  static std::optional<UndoDiff> compute(const TerrainProject& before, const TerrainProject& after);
  uint64_t bytes() const { return (before.size() + after.size()) * sizeof(float); }
};

// The placed-object list before and after one change.
struct PlacedChange {
  std::vector<PlacedObject> before;
  std::vector<PlacedObject> after;
};

class UndoRedo {
 public:
  struct Entry {
    uint64_t id = 0;
    UndoDiff diff;                       // empty for a placed-object step
    std::optional<PlacedChange> placed;  // set for a placed-object step
  };

  UndoRedo(uint64_t max_steps, uint64_t max_bytes) : max_steps_(max_steps), max_bytes_(max_bytes) {}

  // Appends one step and empties the redo list; the oldest steps go beyond the limits (the
  // newest always stays).
  void push(UndoDiff diff);
  // Appends one placed-object step, as push does.
  void push_placed(std::vector<PlacedObject> before, std::vector<PlacedObject> after);
  // Moves the newest undo step onto the redo list (step_back) or the newest redo step back onto
  // the undo list (step_forward) and returns it, valid until the history changes; null when that
  // list is empty. The caller applies the step's "before" or "after" side.
  const Entry* step_back();
  const Entry* step_forward();
  // A new step limit (at least 1): the oldest undo steps go first, then the farthest redo steps,
  // until both lists together hold at most the limit.
  void set_max_steps(uint64_t max_steps);
  void clear();
  bool empty() const { return undo_.empty(); }
  size_t undo_count() const { return undo_.size(); }
  size_t redo_count() const { return redo_.size(); }
  // The id of the newest undo step; none when the history is empty.
  std::optional<uint64_t> last_id() const;
  const Entry* newest() const { return undo_.empty() ? nullptr : &undo_.back(); }
  uint64_t max_steps() const { return max_steps_; }
  uint64_t max_bytes() const { return max_bytes_; }

 private:
  void trim();

  std::deque<Entry> undo_;
  std::deque<Entry> redo_;
  uint64_t next_id_ = 1;
  uint64_t max_steps_;
  uint64_t max_bytes_;
  uint64_t bytes_ = 0;
};

}  // namespace quarrend::core

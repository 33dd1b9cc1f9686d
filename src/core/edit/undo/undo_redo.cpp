// The terrain undo history.
#include "core/edit/undo/undo_redo.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace quarrend::core {

std::optional<UndoDiff> UndoDiff::compute(const TerrainProject& before, const TerrainProject& after) {
  if (before.width != after.width || before.depth != after.depth) return std::nullopt;
  const uint64_t w = before.width;
  uint64_t x0 = std::numeric_limits<uint64_t>::max(), z0 = x0, x1 = 0, z1 = 0;
  bool any = false;
  for (uint64_t z = 0; z < before.depth; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t i = x + z * w;
      if (std::bit_cast<uint32_t>(before.height_at(i)) == std::bit_cast<uint32_t>(after.height_at(i))) continue;
      any = true;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      z0 = std::min(z0, z);
      z1 = std::max(z1, z);
    }
  }
  if (!any) return std::nullopt;
  UndoDiff diff;
  diff.rect = {x0, z0, x1, z1};
  diff.before = before.heights_rect(x0, z0, x1 - x0 + 1, z1 - z0 + 1);
  diff.after = after.heights_rect(x0, z0, x1 - x0 + 1, z1 - z0 + 1);
  return diff;
}

void UndoRedo::push(UndoDiff diff) {
  bytes_ += diff.bytes();
  undo_.push_back(Entry{next_id_++, std::move(diff), std::nullopt});
  redo_.clear();
  trim();
}

void UndoRedo::push_placed(std::vector<PlacedObject> before, std::vector<PlacedObject> after) {
  undo_.push_back(Entry{next_id_++, UndoDiff{}, PlacedChange{std::move(before), std::move(after)}});
  redo_.clear();
  trim();
}

const UndoRedo::Entry* UndoRedo::step_back() {
  if (undo_.empty()) return nullptr;
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  bytes_ -= redo_.back().diff.bytes();
  return &redo_.back();
}

const UndoRedo::Entry* UndoRedo::step_forward() {
  if (redo_.empty()) return nullptr;
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  bytes_ += undo_.back().diff.bytes();
  return &undo_.back();
}

void UndoRedo::set_max_steps(uint64_t max_steps) {
  max_steps_ = std::max<uint64_t>(max_steps, 1);
  while (!undo_.empty() && undo_.size() + redo_.size() > max_steps_) {
    bytes_ -= undo_.front().diff.bytes();
    undo_.pop_front();
  }
  while (redo_.size() > max_steps_) redo_.pop_front();
}

void UndoRedo::trim() {
  while (undo_.size() > 1 && (undo_.size() > max_steps_ || bytes_ > max_bytes_)) {
    bytes_ -= undo_.front().diff.bytes();
    undo_.pop_front();
  }
}

void UndoRedo::clear() {
  undo_.clear();
  redo_.clear();
  bytes_ = 0;
}

std::optional<uint64_t> UndoRedo::last_id() const {
  if (undo_.empty()) return std::nullopt;
  return undo_.back().id;
}

}  // namespace quarrend::core

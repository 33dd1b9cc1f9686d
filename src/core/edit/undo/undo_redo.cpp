// The terrain undo history.
#include "core/edit/undo/undo_redo.hpp"

#include <algorithm>
#include <cassert>

#include "core/edit/compact_stacks.hpp"

namespace quarrend::core {

namespace {

uint64_t stack_bytes(const std::deque<UndoRedo::Entry>& stack) {
  uint64_t n = 0;
  for (const UndoRedo::Entry& e : stack) n += patch_bytes(e.patch);
  return n;
}

std::optional<StepResult> move_step(std::deque<UndoRedo::Entry>& from, std::deque<UndoRedo::Entry>& to,
                                    TerrainProject& project, bool redo) {
  if (from.empty()) return std::nullopt;
  UndoRedo::Entry entry = std::move(from.back());
  from.pop_back();
  StepResult out = apply_patch(entry.patch, project, redo);
  compact_stacks(project);
  to.push_back(std::move(entry));
  return out;
}

}  // namespace

void UndoRedo::push(Patch patch) {
  assert(!writing_ && "a step pushed while another is being written");
  if (!undo_.empty() && undo_.size() >= max_steps_) undo_.pop_front();
  undo_.push_back(Entry{next_step_++, std::move(patch)});
  redo_.clear();
  while (undo_.size() >= 2 && stack_bytes(undo_) > max_bytes_) undo_.pop_front();
}

void UndoRedo::push(UndoDiff diff) {
  if (diff.patch) push(Patch{std::move(diff.patch)});
}

std::optional<CellRect> UndoRedo::push_diff(const TerrainProject& before, const TerrainProject& after,
                                            Losses* losses) {
  std::optional<UndoDiff> diff = UndoDiff::compute(before, after, losses);
  if (!diff) return std::nullopt;
  const CellRect rect = diff->rect;
  push(std::move(*diff));
  return rect;
}

void UndoRedo::push_placed(std::vector<PlacedObject> before, std::vector<PlacedObject> after) {
  if (before == after) return;
  push(Patch{std::make_unique<PlacedPatch>(PlacedPatch{std::move(before), std::move(after)})});
}

namespace {
std::vector<CellChange<uint8_t>> byte_cells(const std::vector<ByteChange>& changes) {
  std::vector<CellChange<uint8_t>> out;
  out.reserve(changes.size());
  for (const ByteChange& c : changes) out.push_back({c.cell, c.old_value, c.new_value});
  return out;
}
}  // namespace

void UndoRedo::push_global_biome(CellRect rect, std::vector<ByteChange> changes) {
  if (!changes.empty()) push(Patch{SparsePatch{SparsePatch::Biome{byte_cells(changes), rect}}});
}

void UndoRedo::push_global_surface(CellRect rect, std::vector<ByteChange> changes) {
  if (!changes.empty()) push(Patch{SparsePatch{SparsePatch::Surface{byte_cells(changes), rect}}});
}

void UndoRedo::push_global_stack(uint8_t kind, CellRect rect, uint8_t layer, bool remove,
                                 std::vector<LayerChange> changes) {
  if (changes.empty()) return;
  push(Patch{SparsePatch{SparsePatch::GlobalLayer{std::move(changes), rect, kind, layer, remove}}});
}

void UndoRedo::push_water_cells(CellRect rect, std::span<const WaterEdit> journal) {
  SparsePatch::Water water{{}, rect};
  SparsePatch::Fluid fluid{{}, rect};
  for (const WaterEdit& e : journal) {
    if (e.old_water != e.new_water) water.cells.push_back({e.cell, e.old_water, e.new_water});
    if (e.old_fluid != e.new_fluid) fluid.cells.push_back({e.cell, e.old_fluid, e.new_fluid});
  }
  const bool w = !water.cells.empty(), f = !fluid.cells.empty();
  if (w && f) {
    std::vector<SparsePatch> list;
    list.push_back({std::move(water)});
    list.push_back({std::move(fluid)});
    push(Patch{std::move(list)});
  } else if (w) {
    push(Patch{SparsePatch{std::move(water)}});
  } else if (f) {
    push(Patch{SparsePatch{std::move(fluid)}});
  }
}

std::optional<StepResult> UndoRedo::undo(TerrainProject& project) {
  if (writing_) return std::nullopt;
  return move_step(undo_, redo_, project, false);
}

std::optional<StepResult> UndoRedo::redo(TerrainProject& project) {
  if (writing_) return std::nullopt;
  return move_step(redo_, undo_, project, true);
}

// ---- a step written a share at a time ------------------------------------------------------------

bool UndoRedo::shares_next(bool redo) const {
  const std::deque<Entry>& from = redo ? redo_ : undo_;
  return !from.empty() && share_written(from.back().patch) != nullptr;
}

bool UndoRedo::begin_write(bool redo) {
  if (writing_ || !shares_next(redo)) return false;
  const Entry& entry = redo ? redo_.back() : undo_.back();
  writing_.emplace(Writing{redo, entry.id, PackedWrite(*share_written(entry.patch), redo)});
  return true;
}

bool UndoRedo::write_share(TerrainProject& project, std::chrono::nanoseconds budget) {
  if (!writing_) return true;
  return writing_->write.step(project, budget);
}

std::pair<uint64_t, uint64_t> UndoRedo::write_progress() const {
  if (!writing_) return {0, 0};
  return {writing_->write.tiles_written(), writing_->write.tiles_total()};
}

std::optional<StepResult> UndoRedo::end_write(TerrainProject& project) {
  if (!writing_ || !writing_->write.done()) return std::nullopt;
  std::deque<Entry>& from = writing_->redo ? redo_ : undo_;
  std::deque<Entry>& to = writing_->redo ? undo_ : redo_;
  assert(!from.empty() && from.back().id == writing_->id && "the step written left its stack");
  StepResult out{patch_rect(from.back().patch, project.width, project.depth), writing_->write.losses(), false};
  writing_.reset();
  compact_stacks(project);
  to.push_back(std::move(from.back()));
  from.pop_back();
  return out;
}

void UndoRedo::clear() {
  writing_.reset();
  undo_.clear();
  redo_.clear();
  pending_.reset();
}

void UndoRedo::set_max_steps(uint64_t n) {
  max_steps_ = n;
  // The step being written is the newest of its stack and stays, whatever the limit.
  const auto keep = [&](bool redo) { return writing_ && writing_->redo == redo ? std::max<uint64_t>(n, 1) : n; };
  while (undo_.size() > keep(false)) undo_.pop_front();
  while (redo_.size() > keep(true)) redo_.pop_front();
}

std::pair<std::vector<uint64_t>, std::vector<uint64_t>> UndoRedo::step_ids() const {
  std::pair<std::vector<uint64_t>, std::vector<uint64_t>> out;
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) out.first.push_back(it->id);
  for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) out.second.push_back(it->id);
  return out;
}

std::optional<uint64_t> UndoRedo::last_id() const {
  if (undo_.empty()) return std::nullopt;
  return undo_.back().id;
}

std::optional<uint64_t> UndoRedo::next_redo_id() const {
  if (redo_.empty()) return std::nullopt;
  return redo_.back().id;
}

// ---- edit capture -------------------------------------------------------------------------------

void UndoRedo::begin_tiles() {
  if (!pending_) pending_ = Pending{TilesPending{}};
}

void UndoRedo::begin_sparse(SparseTarget target) {
  if (pending_) return;
  auto sparse = std::make_unique<SparsePending>();
  sparse->target = target;
  pending_ = Pending{std::move(sparse)};
}

void UndoRedo::capture_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  if (!pending_) return;
  if (auto* s = std::get_if<std::unique_ptr<SparsePending>>(&pending_->v)) (*s)->capture_rect(project, x0, z0, x1, z1);
}

void UndoRedo::capture_scratch(const TerrainProject& project, std::span<const CellWeight> scratch) {
  if (!pending_) return;
  if (auto* s = std::get_if<std::unique_ptr<SparsePending>>(&pending_->v)) (*s)->capture_scratch(project, scratch);
}

void UndoRedo::capture_row(const TerrainProject& project, uint64_t z, uint64_t x0, std::span<const float> weights) {
  if (!pending_) return;
  if (auto* s = std::get_if<std::unique_ptr<SparsePending>>(&pending_->v)) (*s)->capture_row(project, z, x0, weights);
}

void UndoRedo::capture_tiles_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  if (!pending_) return;
  if (auto* t = std::get_if<TilesPending>(&pending_->v)) t->capture_rect(project, x0, z0, x1, z1);
}

void UndoRedo::record_rect(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  if (!pending_) return;
  std::optional<CellRect>& rect = std::visit(
      [](auto& p) -> std::optional<CellRect>& {
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, TilesPending>) {
          return p.rect;
        } else {
          return p->rect;
        }
      },
      pending_->v);
  const CellRect r{x0, z0, x1, z1};
  rect = rect ? unite(*rect, r) : r;
}

Losses UndoRedo::end_stroke(const TerrainProject& project) {
  Losses lost;
  if (!pending_) return lost;
  Pending pending = std::move(*pending_);
  pending_.reset();
  if (auto* t = std::get_if<TilesPending>(&pending.v)) {
    if (!t->rect) return lost;
    if (std::optional<TiledPatch> patch = t->close(project, lost)) {
      push(Patch{std::make_unique<TiledPatch>(std::move(*patch))});
    }
    return lost;
  }
  const SparsePending& s = *std::get<std::unique_ptr<SparsePending>>(pending.v);
  if (!s.rect) return lost;
  if (std::optional<SparsePatch> patch = s.close(project, lost)) push(Patch{std::move(*patch)});
  return lost;
}

}  // namespace quarrend::core

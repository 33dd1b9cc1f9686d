// The terrain undo history.
#include "core/edit/undo/undo_redo.hpp"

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
  StepResult out{patch_rect(entry.patch), apply_patch(entry.patch, project, redo)};
  compact_stacks(project);
  to.push_back(std::move(entry));
  return out;
}

}  // namespace

void UndoRedo::push(Patch patch) {
  if (!undo_.empty() && undo_.size() >= max_steps_) undo_.pop_front();
  undo_.push_back(Entry{next_step_++, std::move(patch)});
  redo_.clear();
  while (undo_.size() >= 2 && stack_bytes(undo_) > max_bytes_) undo_.pop_front();
}

std::optional<StepResult> UndoRedo::undo(TerrainProject& project) { return move_step(undo_, redo_, project, false); }

std::optional<StepResult> UndoRedo::redo(TerrainProject& project) { return move_step(redo_, undo_, project, true); }

void UndoRedo::clear() {
  undo_.clear();
  redo_.clear();
  pending_.reset();
}

void UndoRedo::set_max_steps(uint64_t n) {
  max_steps_ = n;
  while (undo_.size() > n) undo_.pop_front();
  while (redo_.size() > n) redo_.pop_front();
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

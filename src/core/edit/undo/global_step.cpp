/*
 * Packs a whole-map paint into an undo step round by round, holding it as compressed frames rather
 * than raw cell lists. Applying and planning share pack_round, which fills the step and adds to a
 * running byte count, and their round callbacks return false once that count passes the limit.
 * When apply_global gets a round its cells are already written, so it has to put them back on
 * failure, while plan_global just drops its patch. A planned patch is redone later by
 * finish_global, after which settle_global corrects the counts.
 */
#include "core/edit/undo/global_step.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <vector>

#include "core/edit/compact_stacks.hpp"

namespace quarrend::core {

namespace {

// A tile's changes as the record of its frame, made in `c`.
void record_into(const global_ops::GlobalTarget& target, const global_ops::TilePaint& w, TileChanges& c) {
  // Only these lists are cleared because nothing here fills the others; without it a reused `c`
  // would carry the previous tile's cells into this frame.
  c.surface.clear();
  c.biome.clear();
  c.stacks.clear();
  if (!w.bytes.empty()) {
    std::vector<CellChange<uint8_t>>& list =
        target.plane == global_ops::GlobalTarget::Plane::Biome ? c.biome : c.surface;
    list.resize(w.bytes.size());
    for (size_t k = 0; k < w.bytes.size(); ++k) list[k] = {w.bytes[k].cell, w.bytes[k].old_value, w.bytes[k].new_value};
  }
  if (!w.stacks.empty()) {
    StackDiff diff;
    diff.cells.reserve(w.stacks.size());
    for (const global_ops::TilePaint::StackCell& s : w.stacks) diff.cells.push_back({s.cell, s.before_len, s.after_len});
    diff.layers = w.layers;
    c.stacks.push_back({index_of(target.kind), std::move(diff)});
  }
}

TileChanges record_of(const global_ops::GlobalTarget& target, const global_ops::TilePaint& w) {
  TileChanges c;
  record_into(target, w, c);
  return c;
}

// Packs the changed tiles of a round into the step's frames on the pool, adding their cells to the
// step and their bytes to `record`. A tile whose frame cannot be made is counted as faulted and
// handed to unkept(tile).
template <class Unkept>
void pack_round(const global_ops::GlobalTarget& target, std::span<global_ops::TilePaint> round, GlobalStep& step,
                PackedPatch& patch, uint64_t& record, Unkept&& unkept) {
  std::vector<Bytes> frames(round.size());
  // Bytes rather than vector<bool>, whose neighbouring elements share storage and could not be set
  // from several workers at once.
  std::vector<uint8_t> failed(round.size(), 0);
  tbb::parallel_for(size_t{0}, round.size(), size_t{1}, [&](size_t k) {
    if (round[k].cells() == 0) return;
    // Kept by the worker from tile to tile: a tile painted whole lists a megabyte and more.
    thread_local TileChanges record;
    record_into(target, round[k], record);
    Result<Bytes> frame = TileChanges::pack(record);
    if (frame) {
      frames[k] = std::move(*frame);
    } else {
      failed[k] = 1;
    }
  });
  // The totals and the patch are touched on this thread alone, and walking the round by index
  // keeps the frames in tile order whichever worker finished first.
  for (size_t k = 0; k < round.size(); ++k) {
    const global_ops::TilePaint& w = round[k];
    step.faulted_cells += w.faulted;
    if (w.cells() == 0) continue;
    if (failed[k]) {
      unkept(w);
      step.faulted_cells += w.cells();
      continue;
    }
    step.changed += w.cells();
    record += frames[k].size();
    patch.tiles.push_back(std::move(frames[k]));
  }
}

}  // namespace

GlobalStep apply_global(TerrainProject& project, const global_ops::GlobalTarget& target,
                        const brush::ConstraintSet& constraints, global_ops::CellMask mask, uint64_t record_limit) {
  GlobalStep step;
  auto patch = std::make_unique<PackedPatch>();
  uint64_t record = 0;
  global_ops::paint_rounds(project, target, constraints, mask, [&](std::span<global_ops::TilePaint> round) {
    pack_round(target, round, step, *patch, record, [&](const global_ops::TilePaint& w) {
      // A change the step cannot hold is not kept: the tile is put back as it was.
      for (const SparsePatch& sp : TileChanges::into_patches(record_of(target, w))) (void)sp.apply(project, false);
    });
    // Checked after the round is packed, so the patch already holds every kept cell and can undo
    // them. With a limit of 1000, rounds of 600 and 500 bytes make 1100 and end the paint.
    return record <= record_limit;
  });
  const bool layer = target.plane == global_ops::GlobalTarget::Plane::Layer;
  if (record > record_limit) {
    (void)patch->apply(project, false);
    if (layer) compact_stacks(project);
    step.changed = 0;
    step.too_large = true;
    return step;
  }
  if (layer) compact_stacks(project);
  if (patch->tiles.empty()) return step;
  // The corners are inclusive, hence the − 1.
  patch->rect = {0, 0, project.width - 1, project.depth - 1};
  step.patch = std::move(patch);
  return step;
}

GlobalStep plan_global(const TerrainProject& project, const global_ops::GlobalTarget& target,
                       const brush::ConstraintSet& constraints, global_ops::CellMask mask, uint64_t record_limit) {
  GlobalStep step;
  auto patch = std::make_unique<PackedPatch>();
  uint64_t record = 0;
  global_ops::plan_rounds(project, target, constraints, mask, [&](std::span<global_ops::TilePaint> round) {
    // Nothing has been written yet, so a tile without a frame needs no putting back and is only
    // counted as faulted.
    pack_round(target, round, step, *patch, record, [](const global_ops::TilePaint&) {});
    return record <= record_limit;
  });
  if (record > record_limit) {
    step.changed = 0;
    step.too_large = true;
    return step;
  }
  if (patch->tiles.empty()) return step;
  patch->rect = {0, 0, project.width - 1, project.depth - 1};
  step.patch = std::move(patch);
  return step;
}

Losses finish_global(TerrainProject& project, const global_ops::GlobalTarget& target, GlobalStep& step) {
  if (!step.patch) return {};
  const Losses lost = step.patch->apply(project, true);
  settle_global(project, target, step, lost);
  return lost;
}

void settle_global(TerrainProject& project, const global_ops::GlobalTarget& target, GlobalStep& step,
                   const Losses& written) {
  if (target.plane == global_ops::GlobalTarget::Plane::Layer) compact_stacks(project);
  // The minimum keeps the unsigned count from wrapping: 5 changed and 8 lost gives 0.
  step.changed -= std::min(step.changed, written.cells);
  step.faulted_cells += written.cells;
}

}  // namespace quarrend::core

// The terrain renderer's page grid, dirty tracking, drains and hand-over record.
//
// Sections: creation and reset · dirty tracking · drains · views and placed objects.
#include "render/terrain/terrain_renderer.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/platform/log.hpp"
#include "render/terrain/spawn_skins.hpp"

namespace quarrend::render {

// ---- creation and reset ------------------------------------------------------------------------------

TerrainRenderer TerrainRenderer::make(const core::TerrainProject& project) {
  TerrainRenderer r;
  r.shared = std::make_shared<SharedState>();
  r.residency = PageResidency::make(1, 1, 1);
  for (auto& entry : r.mat_cum) entry = {1.0f, 1.0f, 1.0f, 1.0f};
  r.reset(project);
  r.spawn_skins[0] = init_spawn_skin(spawn_skins::steve(), "steve_skin.png");
  r.spawn_skins[1] = init_spawn_skin(spawn_skins::herobrine(), "herobrine_skin.png");
  return r;
}

void TerrainRenderer::reset(const core::TerrainProject& project) {
  ++map;
  replan(project);
}

void TerrainRenderer::replan(const core::TerrainProject& project) {
  if (project.width != world_w || project.depth != world_h) ++map;
  world_w = project.width;
  world_h = project.depth;
  pages_x = terrain3d::pages_along(world_w);
  pages_z = terrain3d::pages_along(world_h);
  ++generation;
  dirty_pages.clear();
  selection_dirty_pages.clear();
  water_blocks.reset(world_w, world_h);
  const uint64_t max_slots = std::min<uint64_t>({PageResidency::kSlotBase, terrain3d::slot_cap(), slot_limit});
  plan = terrain3d::plan_pages(pages_x * pages_z, page_budget(), terrain3d::coarse_drop(), max_slots);
  if (!plan) {
    core::log::info("[terrain] " + std::to_string(world_w) + " x " + std::to_string(world_h) +
                    " : pages au-dela du budget de textures");
  }
  residency = PageResidency::make(pages_x, pages_z, plan ? plan->fine_slots : 1);
  // Fresh textures hold nothing of any page until its uploads arrive.
  unloaded.assign(residency.page_table.size(), plan.has_value());
  dirty_rect = CellRect::whole_map();
  covers_dirty = true;
  spawn_cell = std::pair{project.spawn_x, project.spawn_z};
  // A grid that cannot be shown owes nothing: no texture would take its uploads.
  for (uint64_t pz = 0; plan && pz < pages_z; ++pz) {
    for (uint64_t px = 0; px < pages_x; ++px) {
      const PageKey key{static_cast<uint32_t>(px), static_cast<uint32_t>(pz)};
      dirty_pages[key] = std::nullopt;
      selection_dirty_pages[key] = std::nullopt;
    }
  }
  std::lock_guard lock(shared->mutex);
  Shared& s = shared->shared;
  s.generation = generation;
  s.map = map;
  s.pages_x = static_cast<uint32_t>(pages_x);
  s.pages_z = static_cast<uint32_t>(pages_z);
  s.plan = plan;
  s.page_table = shown_page_table();
  s.page_table_generation = residency.page_table_generation;
  s.uploads.clear();  // they address the old grid
  // A new grid starts on a stand-in (or keeps a made set of the same shape, which costs a frame).
  if (s.fine_state != FineState::Unknown) s.fine_state = FineState::StandIn;
  s.views.clear();
  s.shown.clear();
}

void TerrainRenderer::limit_slots(const core::TerrainProject& project, uint32_t max_layers) {
  slot_limit = std::max<uint32_t>(max_layers, 1);
  if (residency.slots.size() > slot_limit) replan(project);
}

void TerrainRenderer::begin_frame() {
  ++residency.frame;
  drain_spent = std::chrono::nanoseconds{0};
  water_spent = std::chrono::nanoseconds{0};
  std::lock_guard lock(shared->mutex);
  // A one-shot picture's frame stays until its drawer forgets it: a save's thumbnail is drawn over
  // several frames, and the GPU side drops the records of views that have no frame.
  std::erase_if(shared->shared.views, [](const auto& entry) { return entry.first != kViewSnapshot; });
}

// ---- dirty tracking ----------------------------------------------------------------------------------

void TerrainRenderer::mark_pages(DirtyPages& pages, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) const {
  if (world_w == 0 || world_h == 0) return;
  x1 = std::min(x1, world_w - 1);
  z1 = std::min(z1, world_h - 1);
  if (x1 < x0 || z1 < z0) return;
  using terrain3d::kPageShift, terrain3d::kPageSide;
  for (uint64_t pz = z0 >> kPageShift; pz <= z1 >> kPageShift; ++pz) {
    for (uint64_t px = x0 >> kPageShift; px <= x1 >> kPageShift; ++px) {
      const uint64_t ox = px << kPageShift, oz = pz << kPageShift;
      const CellRect part{std::max(x0, ox), std::max(z0, oz), std::min(x1, ox + kPageSide - 1),
                          std::min(z1, oz + kPageSide - 1)};
      const auto [it, inserted] = pages.try_emplace(PageKey{static_cast<uint32_t>(px), static_cast<uint32_t>(pz)}, part);
      if (!inserted && it->second) it->second = it->second->united(part);
    }
  }
}

void TerrainRenderer::mark_dirty_rect(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  const CellRect r{x0, z0, x1, z1};
  dirty_rect = dirty_rect ? dirty_rect->united(r) : r;
  covers_dirty = true;
  water_blocks.invalidate(x0, z0, x1, z1);
  mark_pages(dirty_pages, x0, z0, x1, z1);
}

void TerrainRenderer::mark_selection_dirty_rect(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  mark_pages(selection_dirty_pages, x0, z0, x1, z1);
}

void TerrainRenderer::mark_all_dirty() {
  dirty_rect = CellRect::whole_map();
  covers_dirty = true;
  water_blocks.invalidate_all();
  residency.clear();
  for (uint64_t pz = 0; pz < pages_z; ++pz) {
    for (uint64_t px = 0; px < pages_x; ++px) {
      dirty_pages[PageKey{static_cast<uint32_t>(px), static_cast<uint32_t>(pz)}] = std::nullopt;
    }
  }
}

std::vector<uint32_t> TerrainRenderer::shown_page_table() const {
  std::vector<uint32_t> table = residency.page_table;
  for (size_t i = 0; i < table.size() && i < unloaded.size(); ++i) {
    if (unloaded[i] && table[i] == terrain3d::PAGE_ABSENT) table[i] = terrain3d::PAGE_UNLOADED;
  }
  return table;
}

CellRect TerrainRenderer::page_rect(PageKey page) const {
  using terrain3d::kPageShift, terrain3d::kPageSide;
  const uint64_t ox = uint64_t{page.px} << kPageShift, oz = uint64_t{page.pz} << kPageShift;
  return {ox, oz, std::min(ox + kPageSide, world_w) - 1, std::min(oz + kPageSide, world_h) - 1};
}

// ---- drains ------------------------------------------------------------------------------------------

std::vector<PageKey> TerrainRenderer::drain_keys(const DirtyPages& pages, const PageResidency& residency,
                                                 bool skip_pending, const DrainFocus* focus, size_t limit) {
  std::vector<PageKey> keys, rest;
  for (const auto& [key, rect] : pages) {
    if (!residency.pending.contains(key)) {
      rest.push_back(key);
    } else if (!skip_pending) {
      keys.push_back(key);
    }
  }
  const auto order = [&](std::vector<PageKey>& group) {
    if (focus) {
      order_for_drain(group, *focus);
    } else {
      std::sort(group.begin(), group.end(), [](PageKey a, PageKey b) { return std::tie(a.pz, a.px) < std::tie(b.pz, b.px); });
    }
  };
  order(keys);
  if (keys.size() >= limit) {
    keys.resize(limit);
    return keys;
  }
  order(rest);
  rest.resize(std::min(rest.size(), limit - keys.size()));
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

bool TerrainRenderer::owes_settled(const DirtyPages& pages) const {
  return std::any_of(pages.begin(), pages.end(),
                     [&](const auto& entry) { return !residency.pending.contains(entry.first); });
}

namespace {

// Takes pages out of `pages` in drain order: the fewest a drain takes as one batch, then more
// batches while the frame's drain budget lasts, each as many pages as the time left allows at the
// slowest rate seen so far (pages side by side often share the machine's memory faults rather
// than run faster), at most twice the last batch and as wide as the workers. The pages of a batch are built side by side
// (`make` only reads the project or the selection), at most the fewest of them at full detail, so
// that a batch never holds many whole pages of fine texels; `take` gets each page's uploads in
// drain order on this thread.
template <class Make, class Take>
void drain(DirtyPages& pages, TerrainRenderer& r, bool skip_pending, Make&& make, Take&& take) {
  // A grid beyond the page budget has no textures to write.
  if (!r.plan) {
    pages.clear();
    return;
  }
  // While the GPU side makes the grid's page textures every page stays dirty until they are there.
  {
    std::lock_guard lock(r.shared->mutex);
    if (r.shared->shared.pages_making) return;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::vector<PageKey> keys = TerrainRenderer::drain_keys(
      pages, r.residency, skip_pending, r.drain_focus ? &*r.drain_focus : nullptr, pages.size());
  // While the GPU side makes the fine set, the pages that hold a fine slot wait for it: their
  // uploads would have nowhere to go, and the coarse pyramid draws them meanwhile.
  bool fine_making = false;
  {
    std::lock_guard lock(r.shared->mutex);
    fine_making = r.shared->shared.fine_state == FineState::Making;
  }
  if (fine_making) std::erase_if(keys, [&](PageKey key) { return r.residency.slot_of(key).has_value(); });
  const size_t wide = std::max<size_t>(kMinDrainPages, static_cast<size_t>(tbb::this_task_arena::max_concurrency()));
  struct Job {
    PageTarget target;
    CellRect rect;
    std::vector<terrain3d::Upload> uploads;
  };
  std::vector<Job> batch;
  Clock::duration per_page{0};  // the slowest batch's time per page
  size_t next = 0;
  while (next < keys.size()) {
    const Clock::time_point before = Clock::now();
    size_t limit = kMinDrainPages;
    if (next > 0) {
      const Clock::duration left = r.drain_budget - r.drain_spent - (before - start);
      if (left <= per_page) break;
      // At most twice the last batch: pages side by side may be slower than the smaller batch
      // measured, and a doubling learns that within a few pages of overshoot.
      const size_t fit = per_page.count() > 0 ? static_cast<size_t>(left / per_page) : wide;
      limit = std::min({wide, fit, 2 * std::max<size_t>(batch.size(), 1)});
    }
    batch.clear();
    size_t fine = 0;
    for (size_t n = 0; next < keys.size() && n < limit && fine < kMinDrainPages; ++n, ++next) {
      const PageKey key = keys[next];
      auto it = pages.find(key);
      const CellRect rect = it->second ? *it->second : r.page_rect(key);
      pages.erase(it);
      // An empty map has one page and no cells: nothing to upload.
      if (r.world_w == 0 || r.world_h == 0) continue;
      const PageTarget target{key.px, key.pz, r.residency.slot_of(key), static_cast<uint32_t>(r.residency.index_of(key)),
                              r.plan_drop()};
      if (target.slot) ++fine;
      batch.push_back({target, rect, {}});
    }
    // Isolated, so that the interface thread waiting here takes none of a background job's work.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(size_t{0}, batch.size(), [&](size_t i) { make(batch[i].target, batch[i].rect, batch[i].uploads); });
    });
    for (Job& job : batch) take(job.target, job.uploads);
    if (!batch.empty()) per_page = std::max(per_page, (Clock::now() - before) / static_cast<int64_t>(batch.size()));
  }
  r.drain_spent += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

}  // namespace

std::vector<terrain3d::Upload> TerrainRenderer::drain_dirty_uploads(const core::TerrainProject& project,
                                                                    bool skip_pending) {
  std::vector<terrain3d::Upload> out;
  // A project of another size than the grid waits for the reset that prepare makes first.
  if (project.width != world_w || project.depth != world_h) return out;
  const auto make = [&](const PageTarget& t, const CellRect& rect, std::vector<terrain3d::Upload>& uploads) {
    build_page_uploads(project, t, rect, uploads);
  };
  drain(dirty_pages, *this, skip_pending, make, [&](const PageTarget& t, std::vector<terrain3d::Upload>& uploads) {
    out.insert(out.end(), std::make_move_iterator(uploads.begin()), std::make_move_iterator(uploads.end()));
    // Every page is dirty whole from the reset until its first drain, so these uploads carry all
    // of its levels: from now on the shader may read it. The shown table changed with it.
    if (t.page_index < unloaded.size() && unloaded[t.page_index]) {
      unloaded[t.page_index] = false;
      ++residency.page_table_generation;
    }
  });
  return out;
}

std::vector<terrain3d::Upload> TerrainRenderer::drain_selection_uploads(const SelectionCells& selection,
                                                                        bool skip_pending) {
  std::vector<terrain3d::Upload> out;
  if (selection_dirty_pages.empty()) return out;
  const auto make = [&](const PageTarget& t, const CellRect& rect, std::vector<terrain3d::Upload>& uploads) {
    build_selection_uploads(world_w, world_h, t, rect, selection, uploads);
  };
  drain(selection_dirty_pages, *this, skip_pending, make, [&](const PageTarget&, std::vector<terrain3d::Upload>& uploads) {
    out.insert(out.end(), std::make_move_iterator(uploads.begin()), std::make_move_iterator(uploads.end()));
  });
  return out;
}

// ---- views and placed objects ------------------------------------------------------------------------

void TerrainRenderer::forget_view(uint32_t view) {
  std::lock_guard lock(shared->mutex);
  shared->shared.views.erase(view);
}

}  // namespace quarrend::render

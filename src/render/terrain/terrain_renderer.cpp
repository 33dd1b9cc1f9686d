// The terrain renderer's page grid, dirty tracking, drains and hand-over record.
//
// Sections: creation and reset · dirty tracking · drains · views and placed objects.
#include "render/terrain/terrain_renderer.hpp"

#include <algorithm>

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
  s.pages_x = static_cast<uint32_t>(pages_x);
  s.pages_z = static_cast<uint32_t>(pages_z);
  s.plan = plan;
  s.page_table = shown_page_table();
  s.page_table_generation = residency.page_table_generation;
  s.uploads.clear();  // they address the old grid
  s.views.clear();
  s.shown.clear();
}

void TerrainRenderer::limit_slots(const core::TerrainProject& project, uint32_t max_layers) {
  slot_limit = std::max<uint32_t>(max_layers, 1);
  if (residency.slots.size() > slot_limit) reset(project);
}

void TerrainRenderer::begin_frame() {
  ++residency.frame;
  std::lock_guard lock(shared->mutex);
  shared->shared.views.clear();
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
                                                 bool skip_pending) {
  std::vector<PageKey> keys;
  for (const auto& [key, rect] : pages) {
    if (keys.size() == 2 || skip_pending) break;
    if (residency.pending.contains(key)) keys.push_back(key);
  }
  for (const auto& [key, rect] : pages) {
    if (keys.size() == 2) break;
    if (skip_pending && residency.pending.contains(key)) continue;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

bool TerrainRenderer::owes_settled(const DirtyPages& pages) const {
  return std::any_of(pages.begin(), pages.end(),
                     [&](const auto& entry) { return !residency.pending.contains(entry.first); });
}

namespace {

// Takes up to two pages out of `pages` and hands each, with its rectangle and target, to `build`.
template <class Build>
void drain(DirtyPages& pages, const TerrainRenderer& r, bool skip_pending, Build&& build) {
  // A grid beyond the page budget has no textures to write.
  if (!r.plan) {
    pages.clear();
    return;
  }
  for (const PageKey key : TerrainRenderer::drain_keys(pages, r.residency, skip_pending)) {
    auto it = pages.find(key);
    const CellRect rect = it->second ? *it->second : r.page_rect(key);
    pages.erase(it);
    // An empty map has one page and no cells: nothing to upload.
    if (r.world_w == 0 || r.world_h == 0) continue;
    build(PageTarget{key.px, key.pz, r.residency.slot_of(key), static_cast<uint32_t>(r.residency.index_of(key)),
                     r.plan_drop()},
          rect);
  }
}

}  // namespace

std::vector<terrain3d::Upload> TerrainRenderer::drain_dirty_uploads(const core::TerrainProject& project,
                                                                    bool skip_pending) {
  std::vector<terrain3d::Upload> out;
  // A project of another size than the grid waits for the reset that prepare makes first.
  if (project.width != world_w || project.depth != world_h) return out;
  drain(dirty_pages, *this, skip_pending, [&](const PageTarget& t, const CellRect& rect) {
    build_page_uploads(project, t, rect, out);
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
  drain(selection_dirty_pages, *this, skip_pending, [&](const PageTarget& t, const CellRect& rect) {
    build_selection_uploads(world_w, world_h, t, rect, selection, out);
  });
  return out;
}

// ---- views and placed objects ------------------------------------------------------------------------

void TerrainRenderer::forget_view(uint32_t view) {
  std::lock_guard lock(shared->mutex);
  shared->shared.views.erase(view);
}

}  // namespace quarrend::render

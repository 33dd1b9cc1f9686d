#include "core/project/paging.hpp"

#include <algorithm>
#include <string>

#include "core/project/terrain_project.hpp"
#include "core/store/slot_file.hpp"

namespace quarrend::core {
uint64_t paging_budget_for(const std::optional<planes::MemFigures>& figures) {
  if (!figures) return 2 * kGiB;
  if (figures->available < 2 * kGiB) return kGiB;
  return std::min(figures->available / 2, std::max(figures->total / 2, kGiB));
}

uint64_t paging_budget() { return paging_budget_for(planes::ram_status()); }

bool needs_paging(uint64_t width, uint64_t depth, uint64_t budget) {
  // A product that overflows is far beyond any budget; the saturating count says so.
  const unsigned __int128 cells = static_cast<unsigned __int128>(width) * depth;
  const uint64_t clamped = cells > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(cells);
  return planes::plane_bytes(clamped) > budget;
}

bool rebuild_fits(uint64_t old_width, uint64_t old_depth, uint64_t width, uint64_t depth,
                  const std::optional<planes::MemFigures>& figures) {
  const unsigned __int128 cells = static_cast<unsigned __int128>(old_width) * old_depth +
                                  static_cast<unsigned __int128>(width) * depth;
  // A count past 2^64 cells never fits while memory is known.
  const uint64_t clamped = cells > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(cells);
  return planes::dense_copy_fits_with(clamped, figures);
}

namespace {

Result<NewProject> as_asked(Result<TerrainProject>&& project) {
  if (!project) return std::move(project).error();
  return NewProject{std::move(project).value(), std::nullopt};
}

}  // namespace

Result<NewProject> TerrainProject::new_flat_auto(uint64_t width, uint64_t depth) {
  QRN_CHECK(check_size(width, depth));
  if (!needs_paging(width, depth, paging_budget())) return as_asked(new_flat(width, depth));
  return new_flat_auto(width, depth, paging_budget());
}

Result<NewProject> TerrainProject::new_flat_auto(uint64_t width, uint64_t depth, uint64_t budget) {
  QRN_CHECK(check_size(width, depth));
  if (!needs_paging(width, depth, budget)) return as_asked(new_flat(width, depth));
  Result<std::unique_ptr<TileStore>> store =
      TileStore::scratch_planes_shell(width, depth, planes::fresh_scratch_path(), budget);
  if (!store) {
    // Planes that cannot be had in memory either would end the process when allocated: the
    // scratch file's error is the answer then.
    if (!planes::dense_copy_fits(width * depth)) return std::move(store).error().context("paging the new project");
    // A diagnostic for developers, not news for the user: the project is simply built dense.
    QRN_TRY(TerrainProject dense, new_flat(width, depth));
    return NewProject{std::move(dense),
                      "scratch de pagination impossible (" + store.error().to_string() + ") : creation dense"};
  }
  // Every field of a new project on a one-cell map, then the size and the paged planes. The
  // stack grids stay fitted to 1 × 1 and empty: stack writes fit them first.
  QRN_TRY(TerrainProject p, new_flat(1, 1));
  p.width = width;
  p.depth = depth;
  p.spawn_x = width / 2;
  p.spawn_z = depth / 2;
  p.planes = PlaneStorage(std::move(store).value());
  p.range_dirty = true;
  return NewProject{std::move(p), std::nullopt};
}

std::optional<std::string> TerrainProject::maybe_enable_paging() {
  if (planes.is_paged() || !needs_paging(width, depth, paging_budget())) return std::nullopt;
  return maybe_enable_paging(paging_budget());
}

std::optional<std::string> TerrainProject::maybe_enable_paging(uint64_t budget) {
  if (planes.is_paged() || !needs_paging(width, depth, budget)) return std::nullopt;
  Result<std::unique_ptr<TileStore>> store =
      TileStore::new_scratch_planes(*planes.dense(), width, depth, planes::fresh_scratch_path(), budget);
  if (!store) return "pagination des plans impossible (" + store.error().to_string() + ") : stockage dense conservé";
  // The store's per-tile ranges are exact, so the cached range stays as it is.
  planes = PlaneStorage(std::move(store).value());
  return std::nullopt;
}

}  // namespace quarrend::core

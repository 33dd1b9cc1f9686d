// The annotation tool's gestures and stamping.
#include "app/map_tools/annotation/annotation_tool.hpp"

#include <algorithm>

#include "core/edit/paint_ops.hpp"
#include "core/selection/selection_mask.hpp"
#include "core/text/trim.hpp"
#include "core/text_stamp/text_stamp.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::annotation {
namespace {

bool blank(std::string_view s) { return core::trim_ascii(s).empty(); }

std::vector<Cell> disc(const Cell& c, int64_t r) {
  std::vector<Cell> out;
  for (int64_t dz = -r; dz <= r; ++dz) {
    for (int64_t dx = -r; dx <= r; ++dx) {
      if (dx * dx + dz * dz <= r * r) out.emplace_back(c.first + dx, c.second + dz);
    }
  }
  return out;
}

}  // namespace

uint8_t painted_id(uint64_t color_index) { return static_cast<uint8_t>(std::min<uint64_t>(color_index + 1, 255)); }

StampedText stamp_text(std::string_view text, float font_size, float rotation_deg, int64_t x, int64_t z,
                       uint64_t width, uint64_t depth) {
  // The map seen from the anchor (a map is at most 65,536 cells a side); a map of no cells leaves
  // an empty window.
  const core::text_stamp::OffsetRect window{-x, -z, static_cast<int64_t>(width) - 1 - x,
                                            static_cast<int64_t>(depth) - 1 - z};
  core::text_stamp::TextStamp drawn = core::text_stamp::rasterize_text_cells_within(text, font_size, rotation_deg, window);
  StampedText out;
  out.cut = drawn.cut;
  if (const auto& e = drawn.extent) out.extent = std::pair(Cell{x + e->x0, z + e->z0}, Cell{x + e->x1, z + e->z1});
  out.cells.reserve(drawn.cells.size());
  for (const auto& o : drawn.cells) out.cells.emplace_back(x + o.first, z + o.second);
  return out;
}

std::vector<Cell> text_preview_cells(const Options& options, const std::optional<Cell>& hovered, uint64_t width,
                                     uint64_t depth) {
  if (options.annotation_shape != 3 || !hovered || blank(options.annotation_text)) return {};
  return stamp_text(options.annotation_text, options.annotation_font_size, options.brush_rotation, hovered->first,
                    hovered->second, width, depth)
      .cells;
}

void stamp_cells(AppContext& ctx, render::TerrainRenderer* renderer, const std::vector<Cell>& cells, uint8_t id,
                 bool erase) {
  if (!ctx.project) return;
  const auto W = static_cast<int64_t>(ctx.project->width), D = static_cast<int64_t>(ctx.project->depth);
  int64_t x0 = INT64_MAX, z0 = INT64_MAX, x1 = INT64_MIN, z1 = INT64_MIN;
  std::vector<Cell> kept;
  for (const Cell& c : cells) {
    if (c.first < 0 || c.second < 0 || c.first >= W || c.second >= D) continue;
    kept.push_back(c);
    x0 = std::min(x0, c.first), x1 = std::max(x1, c.first), z0 = std::min(z0, c.second), z1 = std::max(z1, c.second);
  }
  if (kept.empty()) return;
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    // Nothing is written while a job reads the project, so nothing is marked changed either.
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  const auto ux0 = static_cast<uint64_t>(x0), uz0 = static_cast<uint64_t>(z0);
  const auto ux1 = static_cast<uint64_t>(x1), uz1 = static_cast<uint64_t>(z1);
  ctx.undo.capture_rect(*p, ux0, uz0, ux1, uz1);
  for (const Cell& c : kept) {
    core::paint_ops::annotation_paint_cell(*p, static_cast<uint64_t>(c.first), static_cast<uint64_t>(c.second), id, erase);
  }
  ctx.undo.record_rect(ux0, uz0, ux1, uz1);
  ctx.dirty = true;
  if (renderer) renderer->mark_dirty_rect(ux0, uz0, ux1, uz1);
  mark_regions_dirty(ctx, ux0, uz0, ux1, uz1);
}

void annotation_frame(AnnotationGesture& g, AppContext& ctx, render::TerrainRenderer* renderer,
                      const AnnotationInput& in, const std::function<void()>& finish) {
  const Options& o = ctx.options;
  const uint64_t shape = o.annotation_shape > 3 ? 0 : o.annotation_shape;
  const uint8_t id = painted_id(o.annotation_color);
  const auto end = [&] {
    finish();
    g = AnnotationGesture{};
  };
  if (in.over_view && (in.primary || in.secondary) && !g.active) {
    g.active = true;
    g.erasing = in.secondary && !in.primary;
    g.start = in.hovered;
    g.lasso.clear();
    if (!ctx.undo.capturing()) ctx.undo.begin_sparse(core::SparseTarget::stacks(core::LayerKind::Annotation));
    if (shape == 2 && in.hovered) g.lasso.push_back(*in.hovered);
    if (shape == 3) {
      if (in.hovered && !blank(o.annotation_text)) {
        const StampedText text = stamp_text(o.annotation_text, o.annotation_font_size, o.brush_rotation,
                                            in.hovered->first, in.hovered->second, ctx.project ? ctx.project->width : 0,
                                            ctx.project ? ctx.project->depth : 0);
        stamp_cells(ctx, renderer, text.cells, id, g.erasing);
      }
      end();
      return;
    }
  }
  if (!g.active) return;
  if (shape == 1 && in.hovered) {
    stamp_cells(ctx, renderer, disc(*in.hovered, static_cast<int64_t>(o.brush_radius)), id, g.erasing);
  } else if (shape == 2 && in.hovered && (g.lasso.empty() || g.lasso.back() != *in.hovered)) {
    g.lasso.push_back(*in.hovered);
  }
  if (in.primary || in.secondary) return;
  if (shape == 0 && g.start && in.hovered) {
    std::vector<Cell> box;
    for (int64_t z = std::min(g.start->second, in.hovered->second); z <= std::max(g.start->second, in.hovered->second); ++z) {
      for (int64_t x = std::min(g.start->first, in.hovered->first); x <= std::max(g.start->first, in.hovered->first); ++x) {
        box.emplace_back(x, z);
      }
    }
    stamp_cells(ctx, renderer, box, id, g.erasing);
  } else if (shape == 2 && g.lasso.size() >= 3) {
    std::vector<Cell> inside;
    for (const core::CellRun& r : core::lasso_fill(g.lasso)) {
      for (int64_t x = r.x0; x <= r.x1; ++x) inside.emplace_back(x, r.z);
    }
    stamp_cells(ctx, renderer, inside, id, g.erasing);
  }
  end();
}

}  // namespace quarrend::app::annotation

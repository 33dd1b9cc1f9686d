#include "app/map_tools/place_object/place_object.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/numeric.hpp"
#include "core/objects/project_scatter.hpp"

namespace quarrend::app::place_object {
namespace {

void say(AppContext& ctx, std::string_view key) { ctx.set_status(ctx.locale.get(key).str()); }

bool valid_selection(const PlaceState& state, const AppContext& ctx) {
  return ctx.project && state.placed_selected && *state.placed_selected < ctx.project->placed_objects.size();
}

int32_t cell_coordinate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The nearest object within the pick radius of the pointer; the earlier one on a tie.
template <class Distance>
std::optional<size_t> nearest(size_t count, Distance&& distance) {
  std::optional<size_t> best;
  float best_d = kPickRadius;
  for (size_t i = 0; i < count; ++i) {
    const std::optional<float> d = distance(i);
    if (d && *d < best_d) {
      best = i;
      best_d = *d;
    }
  }
  return best;
}

// A press that hit no object: an object is created at the hovered cell and follows the pointer.
void press_on_ground(PlaceState& state, AppContext& ctx, const PlacePointer& in) {
  if (!in.hovered_cell || !ctx.project) return;
  std::vector<core::PlacedObject> before = ctx.project->placed_objects;
  if (!create_placed_object(state, ctx, cell_coordinate(in.hovered_cell->first), cell_coordinate(in.hovered_cell->second))) {
    return;
  }
  state.place_before = std::move(before);
  state.place_start_offset = 0;
  state.place_start_pointer_y = in.pointer->y;
  state.place_vertical = false;
}

// A press picked `hit` (it is selected and dragged over the ground) or nothing (a new object).
void take_or_create(PlaceState& state, AppContext& ctx, const PlacePointer& in, std::optional<size_t> hit) {
  if (!hit) {
    press_on_ground(state, ctx, in);
    return;
  }
  state.placed_selected = *hit;
  start_ground_drag(state, ctx, in.pointer->y);
}

// A secondary click deselects; a drag in progress ends as a release would, so its moves are kept
// and recorded rather than lost unasked at quit.
bool secondary(PlaceState& state, AppContext& ctx, const PlacePointer& in) {
  if (!in.secondary_clicked) return false;
  end_place_drag(state, ctx);
  state.placed_selected.reset();
  return true;
}

bool press(const PlaceState& state, const PlacePointer& in) {
  return in.pressed && in.primary_down && in.hovered && !state.place_before && in.pointer;
}

// One list step: the change counter, the undo entry, unsaved changes.
void record(AppContext& ctx, std::vector<core::PlacedObject> before) {
  if (core::TerrainProject* p = ctx.project_mut()) ++p->placed_revision;
  ctx.undo.push_placed(std::move(before), ctx.project->placed_objects);
  ctx.dirty = true;
}

}  // namespace

// ---- geometry ---------------------------------------------------------------------------------

float dist_point_segment(float px, float pz, float ax, float az, float bx, float bz) {
  const float dx = bx - ax, dz = bz - az;
  const float len2 = dx * dx + dz * dz;
  if (len2 < 0.000001f) return std::hypot(px - ax, pz - az);
  const float t = std::clamp(((px - ax) * dx + (pz - az) * dz) / len2, 0.0f, 1.0f);
  return std::hypot(px - (ax + t * dx), pz - (az + t * dz));
}

Column column(const core::PlacedObject& o, const core::TerrainProject& project) {
  int64_t h = 1;
  if (o.schem_idx < project.placed_schematics.size()) {
    if (const auto& s = project.placed_schematics[o.schem_idx].schematic) h = s->size[1];
  }
  Column c;
  c.y0 = static_cast<int64_t>(core::objects::ground_height(o, project)) + o.y_offset;
  c.y1 = c.y0 + h;
  return c;
}

// ---- objects ----------------------------------------------------------------------------------

bool create_placed_object(PlaceState& state, AppContext& ctx, int32_t x, int32_t z) {
  // A chosen index past the project's list (a project opened since) names no schematic.
  if (!state.place_schematic || !ctx.project || *state.place_schematic >= ctx.project->placed_schematics.size()) {
    say(ctx, "status.place_object_empty");
    return false;
  }
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    say(ctx, "status.project_busy");
    return false;
  }
  p->placed_objects.push_back(core::PlacedObject{static_cast<uint32_t>(*state.place_schematic), x, z, 0, 0});
  state.placed_selected = p->placed_objects.size() - 1;
  return true;
}

void start_ground_drag(PlaceState& state, const AppContext& ctx, float pointer_y) {
  state.place_before = ctx.project->placed_objects;
  state.place_start_offset = 0;
  state.place_start_pointer_y = pointer_y;
  state.place_vertical = false;
}

void end_place_drag(PlaceState& state, AppContext& ctx) {
  if (!state.place_before) return;
  std::vector<core::PlacedObject> before = std::move(*state.place_before);
  state.place_before.reset();
  record(ctx, std::move(before));
  if (valid_selection(state, ctx)) say_if_cut(ctx, ctx.project->placed_objects[*state.placed_selected]);
}

std::optional<CutLayers> cut_layers(const core::PlacedObject& o, const core::TerrainProject& project) {
  if (o.schem_idx >= project.placed_schematics.size()) return std::nullopt;
  const std::shared_ptr<const core::Schematic>& s = project.placed_schematics[o.schem_idx].schematic;
  if (!s || s->size[1] == 0) return std::nullopt;
  // As the world writes it: the anchor block one above the ground, raised by the object's offset.
  CutLayers cut;
  cut.bottom = int64_t{core::objects::ground_height(o, project)} + o.y_offset + 1 - s->origin[1];
  cut.top = cut.bottom + int64_t{s->size[1]} - 1;
  const int64_t layers = int64_t{s->size[1]};
  cut.above = std::clamp<int64_t>(cut.top - project.max_height, 0, layers);
  cut.below = std::clamp<int64_t>(project.min_height - cut.bottom, 0, layers);
  if (cut.above == 0 && cut.below == 0) return std::nullopt;
  return cut;
}

void say_if_cut(AppContext& ctx, const core::PlacedObject& o) {
  if (!ctx.project) return;
  const std::optional<CutLayers> cut = cut_layers(o, *ctx.project);
  if (!cut) return;
  const int64_t layers = std::min(cut->above + cut->below, cut->top - cut->bottom + 1);
  ctx.set_status(ctx.locale.getf("status.place_object_cut",
                                 {std::to_string(cut->bottom), std::to_string(cut->top),
                                  std::to_string(ctx.project->min_height), std::to_string(ctx.project->max_height),
                                  std::to_string(layers)}));
}

// ---- the pointer ------------------------------------------------------------------------------

void input_2d(PlaceState& state, AppContext& ctx, const PlacePointer& in, float origin_x, float origin_y, float zoom) {
  if (!ctx.project) return;
  if (secondary(state, ctx, in)) return;
  if (press(state, in)) {
    const ImVec2 p = *in.pointer;
    const std::vector<core::PlacedObject>& objects = ctx.project->placed_objects;
    const std::optional<size_t> hit = nearest(objects.size(), [&](size_t i) -> std::optional<float> {
      const float cx = (static_cast<float>(objects[i].x) + 0.5f) * zoom + origin_x;
      const float cz = (static_cast<float>(objects[i].z) + 0.5f) * zoom + origin_y;
      return std::hypot(cx - p.x, cz - p.y);
    });
    take_or_create(state, ctx, in, hit);
  }
  update_place_drag(state, ctx, in);
}

void input_3d(PlaceState& state, AppContext& ctx, const PlacePointer& in, const render::math::Mat4& vp, ImVec2 min,
              ImVec2 max) {
  if (!ctx.project) return;
  if (secondary(state, ctx, in)) return;
  if (press(state, in)) {
    const ImVec2 p = *in.pointer;
    const core::TerrainProject& project = *ctx.project;
    const auto at = [&](const core::PlacedObject& o, int64_t y) {
      return viewport_helpers::project_to_screen(vp, min, max, static_cast<float>(o.x) + 0.5f, static_cast<float>(y),
                                                 static_cast<float>(o.z) + 0.5f);
    };
    if (valid_selection(state, ctx)) {
      const core::PlacedObject& o = project.placed_objects[*state.placed_selected];
      const std::optional<ImVec2> handle = at(o, column(o, project).y1 + kHandleAbove);
      if (handle && std::hypot(handle->x - p.x, handle->y - p.y) <= kPickRadius) {
        state.place_before = project.placed_objects;
        state.place_start_offset = o.y_offset;
        state.place_start_pointer_y = p.y;
        state.place_vertical = true;
        update_place_drag(state, ctx, in);
        return;
      }
    }
    const std::vector<core::PlacedObject>& objects = project.placed_objects;
    const std::optional<size_t> hit = nearest(objects.size(), [&](size_t i) -> std::optional<float> {
      const Column c = column(objects[i], project);
      const std::optional<ImVec2> bottom = at(objects[i], c.y0), top = at(objects[i], c.y1);
      if (bottom && top) return dist_point_segment(p.x, p.y, bottom->x, bottom->y, top->x, top->y);
      if (bottom || top) {
        const ImVec2 end = bottom ? *bottom : *top;
        return std::hypot(end.x - p.x, end.y - p.y);
      }
      return std::nullopt;
    });
    take_or_create(state, ctx, in, hit);
  }
  update_place_drag(state, ctx, in);
}

void update_place_drag(PlaceState& state, AppContext& ctx, const PlacePointer& in) {
  if (!state.place_before) return;
  if (!in.primary_down) {
    end_place_drag(state, ctx);
    return;
  }
  if (!valid_selection(state, ctx)) return;
  core::TerrainProject* p = ctx.project_mut();
  if (!p) return;
  core::PlacedObject& o = p->placed_objects[*state.placed_selected];
  if (state.place_vertical) {
    if (in.hovered && in.pointer) {
      const float blocks = (state.place_start_pointer_y - in.pointer->y) * kBlocksPerPixel;
      o.y_offset = core::saturating_cast<int32_t>(static_cast<double>(state.place_start_offset) +
                                                  std::round(static_cast<double>(blocks)));
    }
  } else if (in.hovered_cell) {
    o.x = cell_coordinate(in.hovered_cell->first);
    o.z = cell_coordinate(in.hovered_cell->second);
  }
}

// ---- the keys ---------------------------------------------------------------------------------

void apply_key(PlaceState& state, AppContext& ctx) {
  end_place_drag(state, ctx);
  state.placed_selected.reset();
}

void delete_key(PlaceState& state, AppContext& ctx) {
  if (!state.placed_selected) return;
  if (!valid_selection(state, ctx)) {
    state.placed_selected.reset();
    return;
  }
  // Changing the list in place needs the project alone; a copy of it all for one object would be
  // a second full copy the memory check never counted, replaced under the job that holds it.
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    say(ctx, "status.project_busy");
    return;
  }
  end_place_drag(state, ctx);
  std::vector<core::PlacedObject> before = p->placed_objects;
  p->placed_objects.erase(p->placed_objects.begin() + static_cast<std::ptrdiff_t>(*state.placed_selected));
  state.placed_selected.reset();
  record(ctx, std::move(before));
}

void rotate_key(PlaceState& state, AppContext& ctx) {
  if (!valid_selection(state, ctx)) return;
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    say(ctx, "status.project_busy");
    return;
  }
  end_place_drag(state, ctx);
  std::vector<core::PlacedObject> before = p->placed_objects;
  uint8_t& rotation = p->placed_objects[*state.placed_selected].rotation;
  rotation = static_cast<uint8_t>((rotation + 1) % 4);
  record(ctx, std::move(before));
}

}  // namespace quarrend::app::place_object

// The agent's brush and terrain tools: sculpting and painting along a path of dabs with the
// editor's own brush, symmetry and constraint rules; painting a target over the whole map or where
// a mask image is bright; choosing the brush and the symmetry; flooding, lowering, draining and
// restoring water; eroding the whole map; carving rivers and painting curves. Every call that
// changes cells is one terrain undo step. UI thread only.
//
// Sections: small readers · tool_sculpt · tool_paint · tool_paint_global · paint_mask · brush ·
// symmetry · tool_water · tool_erosion · tool_river · tool_curve · the rows.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/agent/door/door.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/curve/curve_cells.hpp"
#include "core/edit/brush_ops.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/erosion_brush.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/edit/undo/sea_step.hpp"
#include "core/edit/water_ops.hpp"
#include "core/erosion/erosion.hpp"
#include "core/image/resize_triangle.hpp"
#include "core/project/layer_management.hpp"
#include "core/river/carve.hpp"
#include "core/store/plane_storage.hpp"
#include "io/image/decode.hpp"
#include "mcp/app/copy_edit.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;

// ---- small readers --------------------------------------------------------------------------------

McpReply error(std::string text) { return McpReply(std::move(text)); }

using args::int_arg;

float unit(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

uint64_t radius_arg(const Value& args) { return static_cast<uint64_t>(args::row_int(args, "radius")); }

// A height argument keeps its low 16 bits.
int16_t height_bits(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string shortest(float v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// ---- tool_sculpt ----------------------------------------------------------------------------------

McpOutcome tool_sculpt(const AgentDoor& door, const Value& args) {
  const std::string mode = args::row_text(args, "mode");
  Result<std::vector<Stamp>> path = read_path(door, args);
  if (const std::string* e = error_of(path)) return error(*e);
  const std::vector<Stamp>& stamps = *path;
  const uint64_t radius = radius_arg(args);
  const float strength = static_cast<float>(args::row_number(args, "strength"));
  Result<core::brush::ConstraintSet> read = read_constraints(door, args);
  if (const std::string* e = error_of(read)) return error(*e);
  const core::brush::ConstraintSet& constraints = *read;
  const core::brush::Brush* chosen = active_brush(door);
  if (!chosen) return error("No brush to paint with.");
  const core::brush::Brush brush = *chosen;
  const int16_t target = height_bits(args::i64(args, "target_height", door.ctx.project->water_level));
  if (mode != "raise" && mode != "smooth" && mode != "rough" && mode != "flatten" && mode != "erode") {
    return error("Unknown mode: " + mode + " (raise, smooth, rough, flatten or erode)");
  }
  core::erosion::ErosionParams params{door.ctx.options.erosion_strength, door.ctx.options.erosion_smoothing,
                                      door.ctx.options.erosion_concavity, door.ctx.options.erosion_deposition,
                                      static_cast<float>(door.ctx.project->water_level), 1.0f};
  if (const Value* e = args::lookup(args, "erosion", args::ArgType::Object)) {
    const auto set = [&](std::string_view key, float& field) {
      if (const Value* v = find(*e, key); v && v->is_number()) field = unit(v->as_double());
    };
    set("strength", params.strength);
    set("smoothing", params.smoothing);
    set("concavity", params.concavity);
    set("deposition", params.deposition);
  }
  const std::string reply = "Sculpt " + mode + " applied at " + std::to_string(stamps.size()) + " point(s), radius " +
                            std::to_string(radius) + ", brush '" + brush.name + "'.";
  if (stamps.empty()) return app::mcp_ok(reply);
  TerrainEdit edit = TerrainEdit::begin(door, stamp_rect(door, stamps, radius));
  core::TerrainProject* p = edit.project();
  if (!p) return app::mcp_busy();
  namespace b = core::brush_ops;
  std::vector<core::CellWeight> cells;
  for (const Stamp& s : stamps) {
    if (mode == "raise") {
      edit.lost(b::raise_dab(*p, cells, {s.x, s.z, radius, s.rotation}, brush, constraints, strength));
    } else if (mode == "smooth") {
      b::brush_cells(*p, cells, s.x, s.z, radius, brush, constraints, s.rotation);
      edit.lost(b::smooth_scratch(*p, cells, strength));
    } else if (mode == "flatten") {
      edit.lost(b::flatten_dab(*p, cells, {s.x, s.z, radius, s.rotation}, brush, constraints, target, strength));
    } else if (mode == "rough") {
      edit.lost(b::apply_rough_masked(*p, cells, s.x, s.z, radius, brush, constraints, strength, s.rotation));
    } else {
      const int64_t half = static_cast<int64_t>(std::min<uint64_t>(b::half_extent(brush, radius, s.rotation), 1u << 30));
      const int64_t x0 = std::max<int64_t>(s.x - half, 0);
      const int64_t z0 = std::max<int64_t>(s.z - half, 0);
      const int64_t x1 = std::min<int64_t>(s.x + half, static_cast<int64_t>(p->width) - 1);
      const int64_t z1 = std::min<int64_t>(s.z + half, static_cast<int64_t>(p->depth) - 1);
      if (x0 > x1 || z0 > z1) continue;
      const core::CellRect rect{static_cast<uint64_t>(x0), static_cast<uint64_t>(z0), static_cast<uint64_t>(x1),
                                static_cast<uint64_t>(z1)};
      const core::ErosionDab dab{s.x, s.z, radius, std::clamp(strength, 0.0f, 1.0f), s.rotation};
      (void)core::apply_erosion_dab(*p, rect, dab, params, brush, constraints);
    }
  }
  return app::mcp_ok(with_losses(reply, edit.finish()));
}

// ---- tool_paint -----------------------------------------------------------------------------------

McpOutcome erase_all(const AgentDoor& door, const Value& args) {
  Result<std::vector<Stamp>> path = read_path(door, args);
  if (const std::string* e = error_of(path)) return error(*e);
  const std::vector<Stamp>& stamps = *path;
  const uint64_t radius = radius_arg(args);
  const float intensity = static_cast<float>(args::row_number(args, "intensity"));
  Result<core::brush::ConstraintSet> read = read_constraints(door, args);
  if (const std::string* e = error_of(read)) return error(*e);
  const core::brush::Brush* chosen = active_brush(door);
  if (!chosen) return error("No brush to paint with.");
  const core::brush::Brush brush = *chosen;
  const std::string reply = "Eraser on all layers: " + std::to_string(stamps.size()) + " point(s), radius " +
                            std::to_string(radius) + ".";
  if (stamps.empty()) return app::mcp_ok(reply);
  const core::CellRect rect = stamp_rect(door, stamps, radius);
  const auto erase = [stamps, radius, brush, constraints = *read, intensity](core::TerrainProject& p) {
    std::vector<core::CellWeight> cells;
    uint64_t lost = 0;
    for (const Stamp& s : stamps) {
      const core::paint_ops::Dab dab{s.x, s.z, radius, s.rotation};
      lost += core::paint_ops::apply_erase_all(p, cells, dab, brush, constraints, intensity);
    }
    return lost;
  };
  // An eraser as wide as a 4096² map held the window for over a second in the call.
  if (runs_on_copy(door)) {
    return start_copy_edit(door, app::McpJob::EraseAll, [erase, reply, rect](core::TerrainProject& copy) {
      return CopyEdit{reply, rect, erase(copy)};
    });
  }
  TerrainEdit edit = TerrainEdit::begin(door, rect);
  core::TerrainProject* p = edit.project();
  if (!p) return app::mcp_busy();
  edit.lost(erase(*p));
  return app::mcp_ok(with_losses(reply, edit.finish()));
}

// A target the project does not define is refused: painted, it would leave cells naming a
// material, biome or layer the project lacks while the reply counts them as changed. Palette
// indices run from 0; layer ids from 1, 0 naming no layer.
std::optional<std::string> undefined_target(const core::TerrainProject& p, Target target) {
  const auto refused = [&](std::string_view what, uint64_t count, uint64_t first) {
    const std::string range = count == 0 ? std::string("none is defined")
                                         : "ids " + std::to_string(first) + ".." + std::to_string(count - 1 + first);
    return "'target.id' " + std::to_string(target.id) + " names no " + std::string(what) + " of this project (" + range +
           "; see palette_list).";
  };
  if (target.kind == TargetKind::Material) {
    if (target.id >= p.materials.size()) return refused("material", p.materials.size(), 0);
    return std::nullopt;
  }
  if (target.kind == TargetKind::Biome) {
    if (target.id >= p.biome_defs.size()) return refused("biome", p.biome_defs.size(), 0);
    return std::nullopt;
  }
  const std::optional<core::LayerKind> kind = stack_kind(target.kind);
  const uint64_t count = kind ? core::layer_count(p, *kind) : 0;
  if (target.id > count) return refused("layer of its kind", count, 1);
  return std::nullopt;
}

McpOutcome tool_paint(const AgentDoor& door, const Value& args) {
  const std::string mode = args::row_text(args, "mode");
  if (mode == "erase_all") return erase_all(door, args);
  Result<Target> parsed = parse_target(find(args, "target"));
  if (const std::string* e = error_of(parsed)) return error(*e);
  if (std::optional<std::string> undefined = undefined_target(*door.ctx.project, *parsed)) return error(*undefined);
  const Target target = *parsed;
  Result<std::vector<Stamp>> path = read_path(door, args);
  if (const std::string* e = error_of(path)) return error(*e);
  const std::vector<Stamp>& stamps = *path;
  const uint64_t radius = radius_arg(args);
  const float intensity = static_cast<float>(args::row_number(args, "intensity"));
  const float density = static_cast<float>(args::row_number(args, "density"));
  Result<core::brush::ConstraintSet> read = read_constraints(door, args);
  if (const std::string* e = error_of(read)) return error(*e);
  const core::brush::ConstraintSet& constraints = *read;
  const core::brush::Brush* chosen = active_brush(door);
  if (!chosen) return error("No brush to paint with.");
  const core::brush::Brush brush = *chosen;
  // The target, the stroke and the constraints are read before the mode, so a call that lacks a
  // target hears of the target first.
  if (mode != "paint" && mode != "spray" && mode != "erase") {
    return error("Unknown mode: " + mode + " (paint, spray or erase)");
  }
  const std::string reply = "Brush stroke (" + mode + ") applied at " + std::to_string(stamps.size()) +
                            " point(s), radius " + std::to_string(radius) + ", brush '" + brush.name + "'.";
  if (stamps.empty()) return app::mcp_ok(reply);
  const core::CellRect rect = stamp_rect(door, stamps, radius);
  // The dab numbers are handed out before the busy test: a retried call sprays other cells, as a
  // second stroke by hand would.
  const uint64_t first_dab = door.strokes.spray_counter + 1;
  door.strokes.spray_counter += stamps.size();
  TerrainEdit edit = TerrainEdit::begin(door, rect);
  core::TerrainProject* p = edit.project();
  if (!p) return app::mcp_busy();
  namespace po = core::paint_ops;
  const bool spray = mode == "spray";
  const bool erase = mode == "erase";
  const std::optional<core::LayerKind> kind = stack_kind(target.kind);
  std::vector<core::CellWeight> cells;
  for (size_t i = 0; i < stamps.size(); ++i) {
    const Stamp& s = stamps[i];
    const uint64_t d = first_dab + i;
    const po::Dab dab{s.x, s.z, radius, s.rotation};
    if (target.kind == TargetKind::Material) {
      if (spray) {
        edit.lost(po::apply_spray_masked(*p, cells, dab, target.id, density, brush, constraints, d));
      } else if (erase) {
        edit.lost(po::apply_erase_material(*p, cells, dab, target.id, brush, intensity, constraints, false, 0));
      } else {
        edit.lost(po::apply_paint_masked(*p, cells, dab, target.id, intensity, brush, constraints));
      }
    } else if (target.kind == TargetKind::Biome) {
      if (erase) {
        edit.lost(po::erase_biome(*p, dab, target.id, brush, density, false, 0));
      } else {
        edit.lost(po::paint_biome(*p, dab, target.id, brush, density, spray, spray ? d : 0));
      }
    } else if (kind) {
      if (spray) {
        po::apply_spray_layer(*p, cells, *kind, dab, target.id, density, false, brush, constraints, d);
      } else if (target.id != 0) {
        core::brush_ops::brush_cells(*p, cells, s.x, s.z, radius, brush, constraints, s.rotation);
        po::paint_layer_scratch(*p, cells, *kind, target.id, erase, intensity);
      }
    }
  }
  return app::mcp_ok(with_losses(reply, edit.finish()));
}

// ---- tool_paint_global ----------------------------------------------------------------------------

// Maps of more tiles than this are painted as the agent's editing job (a 65536² map took a minute,
// the window frozen): a map this size paints within a frame or two.
constexpr uint64_t kPaintJobTiles = 16;

McpOutcome tool_paint_global(const AgentDoor& door, const Value& args) {
  Result<Target> parsed = parse_target(find(args, "target"));
  if (const std::string* e = error_of(parsed)) return error(*e);
  if (std::optional<std::string> undefined = undefined_target(*door.ctx.project, *parsed)) return error(*undefined);
  const bool remove = args::row_flag(args, "remove");
  Result<core::brush::ConstraintSet> read = read_constraints(door, args);
  if (const std::string* e = error_of(read)) return error(*e);
  const auto answer = [](uint64_t changed) { return std::to_string(changed) + " cells changed across the whole map."; };
  const core::TerrainProject& map = *door.ctx.project;
  if (core::tiles_along(map.width) * core::tiles_along(map.depth) > kPaintJobTiles) {
    return start_target_job(door, *parsed, remove, std::move(*read), answer);
  }
  Result<uint64_t> changed = apply_target(door, *parsed, remove, *read);
  if (const std::string* e = error_of(changed)) return error(*e);
  return app::mcp_ok(answer(*changed));
}

// ---- paint_mask -----------------------------------------------------------------------------------

McpOutcome paint_mask(const AgentDoor& door, const Value& args) {
  Result<Target> parsed = parse_target(find(args, "target"));
  if (const std::string* e = error_of(parsed)) return error(*e);
  if (std::optional<std::string> undefined = undefined_target(*door.ctx.project, *parsed)) return error(*undefined);
  const std::optional<std::string> file = args::path_arg(args);
  if (!file) return error("Missing field 'path' (mask image).");
  const float threshold = static_cast<float>(args::row_number(args, "threshold"));
  const bool invert = args::row_flag(args, "invert");
  const bool remove = args::row_flag(args, "remove");
  Result<core::brush::ConstraintSet> read = read_constraints(door, args);
  if (const std::string* e = error_of(read)) return error(*e);
  // Decoded by content within the decoder's pixel bound, whatever the file is named.
  Result<core::image::Grey16Image> decoded = io::image::decode_grey16_file(*file);
  if (!decoded) return error("Cannot read mask: " + decoded.error().to_string());
  core::image::Grey16Image image = std::move(*decoded);
  if (image.width == 0 || image.height == 0) return error("Empty mask.");
  const uint64_t width = door.ctx.project->width;
  const uint64_t depth = door.ctx.project->depth;
  const uint32_t image_w = image.width;
  const uint32_t image_h = image.height;
  const bool resized = image_w != width || image_h != depth;
  if (resized) {
    if (width == 0 || depth == 0 || width > UINT32_MAX || depth > UINT32_MAX) return error("Empty mask.");
    image = core::image::resize_triangle(image, static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  }
  const int t = static_cast<int>(std::clamp(std::lround(threshold * 255.0f), 0l, 255l));
  std::vector<uint8_t> mask(image.pixels.size());
  uint64_t kept = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    const int grey = static_cast<int>((static_cast<uint32_t>(image.pixels[i]) * 2 + 257) / 514);  // round(v / 257)
    const bool keep = (grey >= t) != invert;
    mask[i] = keep ? 1 : 0;
    kept += keep ? 1 : 0;
  }
  if (kept == 0) {
    return app::mcp_ok("No cell above threshold " + shortest(threshold) + ": nothing applied" +
                       (invert ? " (inverted mask)" : "") + ".");
  }
  Result<uint64_t> changed = apply_target(door, *parsed, remove, *read, mask);
  if (const std::string* e = error_of(changed)) return error(*e);
  const double share = static_cast<double>(kept) * 100.0 / static_cast<double>(width * depth);
  std::string text = std::to_string(*changed) + " cells changed out of " + std::to_string(kept) +
                     " kept by the mask (" + fixed(share, 1) + " % of the map)";
  if (resized) {
    text += ", " + std::to_string(image_w) + "×" + std::to_string(image_h) + " mask resampled to " +
            std::to_string(width) + "×" + std::to_string(depth);
  }
  return app::mcp_ok(text + ".");
}

// ---- brush ----------------------------------------------------------------------------------------

McpOutcome brush(const AgentDoor& door, const Value& args) {
  app::BrushChoice& tools = door.brushes;
  if (!find(args, "group") && !find(args, "index")) {
    Object active;
    active.insert("group", Value(static_cast<uint64_t>(tools.brush_group_index)));
    active.insert("index", Value(static_cast<uint64_t>(tools.brush_index)));
    Array groups;
    for (size_t g = 0; g < tools.brush_groups.size(); ++g) {
      Array brushes;
      for (size_t i = 0; i < tools.brush_groups[g].brushes.size(); ++i) {
        Object row;
        row.insert("index", Value(static_cast<uint64_t>(i)));
        row.insert("name", Value(tools.brush_groups[g].brushes[i].name));
        brushes.push_back(Value(std::move(row)));
      }
      Object group;
      group.insert("brushes", Value(std::move(brushes)));
      group.insert("group", Value(static_cast<uint64_t>(g)));
      group.insert("name", Value(tools.brush_groups[g].name));
      groups.push_back(Value(std::move(group)));
    }
    Object out;
    out.insert("active", Value(std::move(active)));
    out.insert("groups", Value(std::move(groups)));
    return app::mcp_json_out(Value(std::move(out)));
  }
  const int64_t g = args::row_opt_int(args, "group")
                        .value_or(static_cast<int64_t>(std::min<size_t>(tools.brush_group_index, INT64_MAX)));
  const int64_t i = args::row_opt_int(args, "index")
                        .value_or(static_cast<int64_t>(std::min<size_t>(tools.brush_index, INT64_MAX)));
  const uint64_t gu = static_cast<uint64_t>(g);
  const uint64_t iu = static_cast<uint64_t>(i);
  if (gu >= tools.brush_groups.size() || iu >= tools.brush_groups[gu].brushes.size()) {
    return error("Brush not found (see brush without arguments).");
  }
  tools.brush_group_index = gu;
  tools.brush_index = iu;
  return app::mcp_ok("Active brush: '" + tools.brush_groups[gu].brushes[iu].name + "'.");
}

// ---- symmetry -------------------------------------------------------------------------------------

Value point_value(const std::optional<std::pair<int64_t, int64_t>>& point) {
  if (!point) return Value(nullptr);
  Object o;
  o.insert("x", Value(point->first));
  o.insert("z", Value(point->second));
  return Value(std::move(o));
}

McpOutcome symmetry(const AgentDoor& door, const Value& args) {
  app::SymmetryState& s = door.symmetry;
  const std::string action = args::row_text(args, "action");
  if (action == "clear") {
    s.centre.reset();
    s.axis.reset();
    s.centre_selected = s.axis_selected = false;
    s.dragged.reset();
  } else if (action == "set") {
    const std::optional<int64_t> x = int_arg(args, "x");
    const std::optional<int64_t> z = int_arg(args, "z");
    if (!x || !z) return error("Fields 'x' and 'z' are required.");
    s.centre = std::pair{*x, *z};
    const std::optional<int64_t> x2 = int_arg(args, "x2");
    const std::optional<int64_t> z2 = int_arg(args, "z2");
    if (x2 && z2) {
      s.axis = std::pair{*x2, *z2};
    } else {
      s.axis.reset();
    }
    const int64_t count = args::row_opt_int(args, "count").value_or(s.copies);
    s.copies = static_cast<uint32_t>(count < 3 ? 2 : std::min<int64_t>(count, 64));
    s.centre_selected = s.axis_selected = false;
    s.dragged.reset();
  } else if (action != "status") {
    return error("Unknown action: " + action + " (set, clear or status)");
  }
  Object out;
  out.insert("active", Value(s.centre.has_value()));
  out.insert("axis_to", point_value(s.axis));
  out.insert("center", point_value(s.centre));
  out.insert("count", Value(static_cast<uint64_t>(s.copies)));
  out.insert("mode", Value(std::string(!s.centre ? "off" : s.axis ? "mirror" : "rotation")));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- tool_water -----------------------------------------------------------------------------------

std::string water_reply(const std::string& action, uint64_t cells) {
  return "Water: " + action + " on " + std::to_string(cells) + " cells.";
}

// What a walk that changed no cell answers. A level the agent chose that stays at or under the
// ground fills nothing: say so, and what the fill does without one.
std::string unchanged_water_text(const core::TerrainProject& p, const std::string& action, uint64_t cx, uint64_t cz,
                                 int16_t level, bool level_given) {
  const float ground = p.height_at(cx + cz * p.width);
  if (action == "fill" && level_given && !(static_cast<float>(level) > ground)) {
    return "No cell changed at this location: level " + std::to_string(level) + " does not rise above the " +
           "ground there (" + fixed(ground, 1) + "); without a level the fill takes the next one that fills " +
           "the basin.";
  }
  return "No cell changed at this location.";
}

std::string overflow_text(uint64_t cells, int64_t max_cells, int16_t level) {
  return "Fill cancelled: it would cover " + std::to_string(cells) + " cells, over max_cells " +
         std::to_string(max_cells) + ". The basin overflows below level " + std::to_string(level) +
         ": lower the level or raise its rim.";
}

// The job a walk from a cell runs as on a big map: the action's own kind; none for an unknown one.
std::optional<app::McpJob> water_walk_job(const std::string& action) {
  if (action == "fill") return app::McpJob::WaterFill;
  if (action == "lower") return app::McpJob::WaterLower;
  if (action == "drain") return app::McpJob::WaterDrain;
  if (action == "rewet") return app::McpJob::WaterRewet;
  return std::nullopt;
}

// The walk of a known action from the cell (water_walk_job).
core::WaterResult water_walk(core::TerrainProject& p, const std::string& action, uint64_t cx, uint64_t cz,
                             int16_t level, uint8_t fluid) {
  namespace w = core::water_ops;
  if (action == "fill") return w::flood_fill_journaled(p, cx, cz, level, fluid);
  if (action == "lower") return w::lower_water_journaled(p, cx, cz);
  if (action == "drain") return w::drain_water_journaled(p, cx, cz);
  return w::rewet_water_journaled(p, cx, cz);
}

McpOutcome tool_water(const AgentDoor& door, const Value& args) {
  namespace w = core::water_ops;
  const std::string action = args::row_text(args, "action");
  if (action == "clear_dry") {
    door.cancel_float();
    core::TerrainProject* p = door.ctx.project_mut();
    if (!p) return app::mcp_busy();
    const core::WaterResult result = w::clear_dry_water_journaled(*p);
    if (!result.journal) return error("No dried area on the map.");
    const core::WaterJournal& j = *result.journal;
    door.ctx.undo.push_water_cells(core::CellRect{j.x0, j.z0, j.x1, j.z1}, j.cells);
    door.after_external_edit(j.x0, j.z0, j.x1, j.z1);
    return app::mcp_ok("Dried areas cleared: " + std::to_string(j.cells.size()) + " cells.");
  }
  const std::optional<int64_t> x = int_arg(args, "x");
  const std::optional<int64_t> z = int_arg(args, "z");
  if (!x || !z) return error("Coordinates are outside the map: 'x' and 'z' (the cell) are required but for clear_dry.");
  const uint64_t width = door.ctx.project->width;
  const uint64_t depth = door.ctx.project->depth;
  if (*x < 0 || *z < 0 || static_cast<uint64_t>(*x) >= width || static_cast<uint64_t>(*z) >= depth) {
    return error("Coordinates are outside the map: (" + std::to_string(*x) + ", " + std::to_string(*z) +
                 ") is not within x 0.." + std::to_string(width - 1) + ", z 0.." + std::to_string(depth - 1) + ".");
  }
  const uint64_t cx = static_cast<uint64_t>(*x);
  const uint64_t cz = static_cast<uint64_t>(*z);
  const std::string fluid_word = args::row_text(args, "fluid");
  if (fluid_word != "water" && fluid_word != "lava") return error("Unknown fluid: " + fluid_word + " (water or lava)");
  const uint8_t fluid = fluid_word == "lava" ? 1 : 0;
  const std::optional<int64_t> given_level = int_arg(args, "level");
  const int16_t level = given_level ? height_bits(*given_level) : w::next_fill_level(*door.ctx.project, cx, cz);
  std::optional<int64_t> max_cells = int_arg(args, "max_cells");
  if (max_cells && *max_cells < 0) {
    args::note(args, "max_cells", std::to_string(*max_cells) + " is below the minimum 0; no limit used");
    max_cells.reset();
  }
  const std::optional<app::McpJob> kind = water_walk_job(action);
  const bool given = given_level.has_value();
  // A fill of a big map's sea (ten million cells) held the window for most of a second in the call,
  // a drain, rewet or lower of it up to a second and a half: the walk runs on a worker against a copy.
  if (kind && runs_on_copy(door)) {
    const auto walk = [action, cx, cz, level, fluid, given, max_cells](core::TerrainProject& copy) {
      const core::WaterResult result = water_walk(copy, action, cx, cz, level, fluid);
      if (!result.journal) return CopyEdit{unchanged_water_text(copy, action, cx, cz, level, given), {}, 0, true};
      const core::WaterJournal& j = *result.journal;
      if (action == "fill" && max_cells && j.cells.size() > static_cast<uint64_t>(*max_cells)) {
        return CopyEdit{overflow_text(j.cells.size(), *max_cells, level), {}, 0, true};
      }
      return CopyEdit{water_reply(action, j.cells.size()), core::CellRect{j.x0, j.z0, j.x1, j.z1}};
    };
    return start_copy_edit(door, *kind, walk);
  }
  door.cancel_float();
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  if (!kind) return error("Unknown action: " + action);
  const int16_t sea = p->water_level;
  const core::WaterResult result = water_walk(*p, action, cx, cz, level, fluid);
  if (!result.journal) return error(unchanged_water_text(*p, action, cx, cz, level, given));
  const core::WaterJournal& j = *result.journal;
  if (action == "fill" && max_cells && j.cells.size() > static_cast<uint64_t>(*max_cells)) {
    for (const core::WaterEdit& e : j.cells) {
      p->set_tile_water_at(e.cell, e.old_water);
      p->set_fluid_at(e.cell, e.old_fluid);
    }
    door.after_external_edit(j.x0, j.z0, j.x1, j.z1);
    return error(overflow_text(j.cells.size(), *max_cells, level));
  }
  // A lower of the sea moves its level and no cell: without its own step, an undo took the step
  // before it back instead.
  if (std::optional<core::UndoDiff> step = core::sea_level_step(*p, sea)) {
    door.ctx.undo.push(std::move(*step));
  } else {
    door.ctx.undo.push_water_cells(core::CellRect{j.x0, j.z0, j.x1, j.z1}, j.cells);
  }
  door.after_external_edit(j.x0, j.z0, j.x1, j.z1);
  return app::mcp_ok(water_reply(action, j.cells.size()));
}

// ---- tool_erosion ---------------------------------------------------------------------------------

// Maps of more tiles than this are eroded as the agent's editing job, the simulation on a worker:
// run in the call, it held the window for ten seconds on a 4096² map.
constexpr uint64_t kErosionJobTiles = 16;

// The map's heights eroded; none when the simulation gave up. The list read from the map becomes
// the simulation's working heights, so the run holds no second copy of the grid.
std::optional<std::vector<float>> eroded_heights(const core::TerrainProject& map, const core::erosion::ErosionParams& params) {
  const uint64_t cells = map.width * map.depth;
  std::vector<float> heights(cells);
  for (uint64_t i = 0; i < cells; ++i) heights[i] = map.height_at(i);
  return core::erosion::erode_owned(std::move(heights), map.width, map.depth, params);
}

// The eroded heights written where the constraints let them, within the height bounds.
void write_eroded(core::TerrainProject& p, const std::vector<float>& eroded, const core::brush::ConstraintSet& constraints) {
  const float lo = static_cast<float>(p.min_height);
  const float hi = static_cast<float>(p.max_height);
  const uint64_t width = p.width, cells = p.width * p.depth;
  for (uint64_t i = 0; i < cells; ++i) {
    if (!core::brush::cell_passes(p, i % width, i / width, constraints)) continue;
    p.set_height_at(i, std::clamp(eroded[i], lo, hi));
  }
}

// The erosion of a big map whose copy does not fit beside the simulation (or a paged map):
// simulated on a worker from a share of the map, which holds it against edits meanwhile (the share
// makes it read-only for the interface too), and written back in the frame that finds the worker
// done, as one undo step; the call is answered then.
McpOutcome start_erosion_job(const AgentDoor& door, core::erosion::ErosionParams params,
                             core::brush::ConstraintSet constraints, std::string reply) {
  std::optional<HeldMap> hold = hold_map_for_job(door);
  if (!hold) return app::mcp_busy();
  auto [held, planned_on] = std::move(*hold);
  auto job = std::make_shared<app::Job<std::vector<float>>>(app::Job<std::vector<float>>::start(
      [planned_on, params](io::Progress&) -> Result<std::vector<float>> {
        std::optional<std::vector<float>> eroded = eroded_heights(*planned_on, params);
        if (!eroded) return Error::other("Erosion interrupted.");
        return std::move(*eroded);
      }));
  // The context's references stay valid while the application lives, which outlives this job.
  app::AgentContext ctx = door.ctx;
  auto finish = [job, held, planned_on, ctx, constraints = std::move(constraints),
                 reply = std::move(reply)]() -> std::optional<app::McpReply> {
    const MapTakenBack map = take_back_map(ctx, *held, planned_on);
    if (map.replaced) return app::McpReply(std::string("Nothing changed: another map was opened while the erosion ran."));
    if (!map.project) return std::nullopt;
    core::TerrainProject* p = map.project;
    app::JobOutcome<std::vector<float>> outcome = job->join();
    std::vector<float>* eroded = std::get_if<std::vector<float>>(&outcome);
    if (!eroded) return app::McpReply("Nothing changed: " + app::outcome_error_text(outcome));
    const core::CellRect rect{0, 0, p->width - 1, p->depth - 1};
    if (!ctx.undo.capturing()) ctx.undo.begin_tiles();
    ctx.undo.capture_tiles_rect(*p, rect.x0, rect.z0, rect.x1, rect.z1);
    write_eroded(*p, *eroded, constraints);
    ctx.undo.record_rect(rect.x0, rect.z0, rect.x1, rect.z1);
    const core::Losses losses = ctx.undo.end_stroke(*p);
    p->mark_range_stale(rect.x0, rect.z0, rect.x1, rect.z1);
    ctx.after_external_edit(rect);
    return app::mcp_ok(with_losses(reply, ctx.undo_loss_text(losses, 0)));
  };
  door.agent_calls.editing =
      app::AgentCallsState::EditingJob{app::McpJob::Erosion, [job] { return job->finished(); }, std::move(finish)};
  return app::McpDeferred{app::McpJob::Erosion, {}};
}

// The erosion of a big map as an edit of a copy on a worker: the simulation, the constrained
// write and the undo difference all made there, and the difference written back a share per frame
// (written in one frame, the end held the window for about a second on a 4096² map).
McpOutcome start_erosion_on_copy(const AgentDoor& door, core::erosion::ErosionParams params,
                                 core::brush::ConstraintSet constraints, std::string reply) {
  return start_copy_edit(
      door, app::McpJob::Erosion,
      [params, constraints = std::move(constraints), reply = std::move(reply)](core::TerrainProject& copy) {
        std::optional<std::vector<float>> eroded = eroded_heights(copy, params);
        if (!eroded) return CopyEdit{"Nothing changed: Erosion interrupted.", std::nullopt, 0, true};
        write_eroded(copy, *eroded, constraints);
        return CopyEdit{reply, core::CellRect{0, 0, copy.width - 1, copy.depth - 1}};
      },
      "Nothing changed: another map was opened while the erosion ran.");
}

McpOutcome tool_erosion(const AgentDoor& door, const Value& args) {
  const core::TerrainProject& now = *door.ctx.project;
  const core::erosion::ErosionParams params{static_cast<float>(args::row_number(args, "strength")),
                                            static_cast<float>(args::row_number(args, "smoothing")),
                                            static_cast<float>(args::row_number(args, "concavity")),
                                            static_cast<float>(args::row_number(args, "deposition")),
                                            static_cast<float>(now.water_level), 1.0f};
  Result<core::brush::ConstraintSet> read = read_constraints(door, args);
  if (const std::string* e = error_of(read)) return error(*e);
  const core::brush::ConstraintSet& constraints = *read;
  const uint64_t width = now.width;
  const uint64_t depth = now.depth;
  // The simulation's own peak, the list of heights handed to it included, must fit before anything
  // runs; made on a copy, the copy's planes must fit beside it too.
  bool copy_fits = true;
  if (const std::optional<core::planes::MemFigures> figures = door.ctx.ram_status()) {
    uint64_t cells = 0;
    const uint64_t need = core::erosion::peak_bytes(width, depth, params);
    const bool overflow = __builtin_mul_overflow(width, depth, &cells) || need == UINT64_MAX;
    const uint64_t usable = core::planes::usable_bytes(figures);
    if (overflow || need > usable) return error(agent_texts().get("dialog.ram_low_body").str());
    uint64_t with_copy = 0;
    copy_fits = !__builtin_add_overflow(need, core::planes::plane_bytes(cells), &with_copy) && with_copy <= usable;
  }
  const std::string reply = "Erosion applied on " + std::to_string(width) + " × " + std::to_string(depth) +
                            " blocks (strength " + fixed(params.strength, 2) + ").";
  if (core::tiles_along(width) * core::tiles_along(depth) > kErosionJobTiles) {
    if (copy_fits && runs_on_copy(door)) return start_erosion_on_copy(door, params, constraints, reply);
    return start_erosion_job(door, params, constraints, reply);
  }
  std::optional<std::vector<float>> eroded = eroded_heights(now, params);
  if (!eroded) return error("Erosion interrupted.");
  if (width * depth == 0) return app::mcp_ok(reply);
  TerrainEdit edit = TerrainEdit::begin(door, core::CellRect{0, 0, width - 1, depth - 1});
  core::TerrainProject* p = edit.project();
  if (!p) return app::mcp_busy();
  write_eroded(*p, *eroded, constraints);
  return app::mcp_ok(with_losses(reply, edit.finish()));
}

// ---- tool_river -----------------------------------------------------------------------------------

std::vector<std::span<const core::PathPoint>> spans_of(const Spline& spline) {
  return {spline.branches.begin(), spline.branches.end()};
}

std::string river_reply(const core::CellRect& rect) {
  return "River carved: cells " + std::to_string(rect.x0) + ".." + std::to_string(rect.x1) + " × " +
         std::to_string(rect.z0) + ".." + std::to_string(rect.z1) + ".";
}

McpOutcome tool_river(const AgentDoor& door, const Value& args) {
  Result<Spline> read = read_spline(args);
  if (const std::string* e = error_of(read)) return error(*e);
  const Spline& spline = *read;
  // Carved in the call, a river across a 4096² map held the window for over a second: the copy,
  // the carve and the comparison go to a worker.
  if (runs_on_copy(door)) {
    return start_copy_edit(door, app::McpJob::River, [spline](core::TerrainProject& copy) {
      const std::optional<core::CellRect> rect = core::river::apply_river(copy, spans_of(spline), spline.defaults);
      if (!rect) return CopyEdit{"The river changed no cell.", std::nullopt, 0, true};
      return CopyEdit{river_reply(*rect), rect};
    });
  }
  door.cancel_float();
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  if (p->width == 0 || p->depth == 0) return error("The river changed no cell.");
  Result<core::TerrainProject> before = p->clone();
  if (!before) return error(before.error().to_string());
  const std::optional<core::CellRect> rect = core::river::apply_river(*p, spans_of(spline), spline.defaults);
  if (!rect) return error("The river changed no cell.");
  (void)door.ctx.undo.push_diff(*before, *p);
  p->range_dirty = true;
  door.after_external_edit(rect->x0, rect->z0, rect->x1, rect->z1);
  return app::mcp_ok(river_reply(*rect));
}

// ---- tool_curve -----------------------------------------------------------------------------------

McpOutcome tool_curve(const AgentDoor& door, const Value& args) {
  Result<Target> parsed = parse_target(find(args, "target"));
  if (const std::string* e = error_of(parsed)) return error(*e);
  if (std::optional<std::string> undefined = undefined_target(*door.ctx.project, *parsed)) return error(*undefined);
  const Target target = *parsed;
  Result<Spline> spline = read_spline(args);
  if (const std::string* e = error_of(spline)) return error(*e);
  Result<core::brush::ConstraintSet> read = read_constraints(door, args);
  if (const std::string* e = error_of(read)) return error(*e);
  const std::vector<core::CellWeight> cells =
      core::curve::curve_cells(*door.ctx.project, spans_of(*spline), spline->defaults,
                               *read);
  if (cells.empty()) return error("The curve covers no cell.");
  core::CellRect rect{cells.front().x, cells.front().z, cells.front().x, cells.front().z};
  for (const core::CellWeight& c : cells) {
    rect.x0 = std::min(rect.x0, c.x);
    rect.x1 = std::max(rect.x1, c.x);
    rect.z0 = std::min(rect.z0, c.z);
    rect.z1 = std::max(rect.z1, c.z);
  }
  const float intensity = static_cast<float>(args::row_number(args, "intensity"));
  TerrainEdit edit = TerrainEdit::begin(door, rect);
  core::TerrainProject* p = edit.project();
  if (!p) return app::mcp_busy();
  if (target.kind == TargetKind::Material) {
    edit.lost(core::paint_ops::paint_material_cells(*p, cells, target.id, intensity));
  } else if (target.kind == TargetKind::Biome) {
    for (const core::CellWeight& c : cells) p->set_biome_at(c.x + c.z * p->width, target.id);
  } else if (const std::optional<core::LayerKind> kind = stack_kind(target.kind)) {
    core::paint_ops::paint_layer_cells(*p, *kind, cells, target.id, intensity);
  }
  return app::mcp_ok(with_losses("Curve painted on " + std::to_string(cells.size()) + " cells.", edit.finish()));
}

}  // namespace

// ---- the handlers the catalogue names -------------------------------------------------------------------------------------

namespace tools {

app::McpOutcome tool_sculpt(const app::AgentDoor& door, const core::json::Value& args) { return mcp::tool_sculpt(door, args); }
app::McpOutcome tool_paint(const app::AgentDoor& door, const core::json::Value& args) { return mcp::tool_paint(door, args); }
app::McpOutcome tool_paint_global(const app::AgentDoor& door, const core::json::Value& args) { return mcp::tool_paint_global(door, args); }
app::McpOutcome paint_mask(const app::AgentDoor& door, const core::json::Value& args) { return mcp::paint_mask(door, args); }
app::McpOutcome brush(const app::AgentDoor& door, const core::json::Value& args) { return mcp::brush(door, args); }
app::McpOutcome symmetry(const app::AgentDoor& door, const core::json::Value& args) { return mcp::symmetry(door, args); }
app::McpOutcome tool_water(const app::AgentDoor& door, const core::json::Value& args) { return mcp::tool_water(door, args); }
app::McpOutcome tool_erosion(const app::AgentDoor& door, const core::json::Value& args) { return mcp::tool_erosion(door, args); }
app::McpOutcome tool_river(const app::AgentDoor& door, const core::json::Value& args) { return mcp::tool_river(door, args); }
app::McpOutcome tool_curve(const app::AgentDoor& door, const core::json::Value& args) { return mcp::tool_curve(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp

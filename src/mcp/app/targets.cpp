// The shared readers and edit steps of the agent's terrain tools.
//
// Sections: targets · constraints · stroke paths · splines · editing.
#include "app/map_tools/tools/state.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/agent/door/door.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/edit/brush_ops.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/edit/global_ops.hpp"
#include "core/edit/undo/global_step.hpp"
#include "core/numeric.hpp"
#include "core/river/profile.hpp"

namespace quarrend::mcp {

using core::json::Value;

const Value* find(const Value& args, std::string_view key) {
  return args::lookup(args, key);
}

// ---- targets --------------------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 8> kKindWords = {"material", "biome",    "cover",   "object",
                                                        "annotation", "resource", "feature", "combined"};

}  // namespace

Result<Target> parse_target(const Value* value) {
  if (!value) return args::fault(std::string("Missing field 'target'."));
  const Value* id = find(*value, "id");
  const Value* kind = find(*value, "kind");
  // What is missing is named before what is wrong: {} lacks both keys, not an id in range.
  if (!id && !kind) {
    return args::fault(std::string("Missing fields 'target.kind' and 'target.id' ({kind, id}, e.g. {\"kind\": "
                                   "\"material\", \"id\": 1})."));
  }
  if (!id) return args::fault(std::string("Missing field 'target.id' (palette index or 1-based layer id)."));
  const std::optional<int64_t> n = id->is_integer() ? id->as_i64() : std::nullopt;
  if (!n || *n < 0 || *n > 255) return args::fault(std::string("'target.id' must be between 0 and 255."));
  if (!kind) {
    return args::fault(std::string("Missing field 'target.kind' (material, biome, cover, object, annotation, resource, "
                                   "feature or combined)."));
  }
  const std::string word = kind->is_string() ? kind->as_string() : std::string();
  const auto found = std::find(kKindWords.begin(), kKindWords.end(), word);
  if (found == kKindWords.end()) return args::fault("Unknown 'target.kind': " + word);
  return Target{static_cast<TargetKind>(found - kKindWords.begin()), static_cast<uint8_t>(*n)};
}

std::optional<core::LayerKind> stack_kind(TargetKind kind) {
  using core::LayerKind;
  switch (kind) {
    case TargetKind::Cover: return LayerKind::GroundCover;
    case TargetKind::Object: return LayerKind::Object;
    case TargetKind::Annotation: return LayerKind::Annotation;
    case TargetKind::Resource: return LayerKind::Resource;
    case TargetKind::Feature: return LayerKind::Feature;
    case TargetKind::Combined: return LayerKind::Combined;
    case TargetKind::Material:
    case TargetKind::Biome: break;
  }
  return std::nullopt;
}

// ---- constraints ----------------------------------------------------------------------------------

Result<core::brush::ConstraintSet> read_constraints(const app::AgentDoor& door, const Value& args) {
  const Value* given = find(args, "constraints");
  if (!given) return core::brush::ConstraintSet{};
  Result<core::brush::ConstraintPreset> preset = core::brush::constraint_preset_from_value(Value(*given));
  if (!preset) return args::fault("Invalid 'constraints': " + preset.error().to_string());
  return core::brush::resolve(*preset, *door.ctx.project, door.ctx.selection.mask);
}

// ---- stroke paths ---------------------------------------------------------------------------------

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

struct PathPointXz {
  double x = 0.0;
  double z = 0.0;
};

}  // namespace

Result<std::vector<Stamp>> read_path(const app::AgentDoor& door, const Value& args) {
  const Value* path = args::lookup(args, "path", args::ArgType::Array);
  if (!path) return args::fault(std::string("Missing field 'path' (list of {x, z} points)."));
  if (path->as_array().empty()) return args::fault(std::string("'path' is empty."));
  std::vector<PathPointXz> given;
  given.reserve(path->as_array().size());
  for (const Value& point : path->as_array()) {
    const Value* x = find(point, "x");
    const Value* z = find(point, "z");
    const std::optional<int64_t> xi = x && x->is_integer() ? x->as_i64() : std::nullopt;
    const std::optional<int64_t> zi = z && z->is_integer() ? z->as_i64() : std::nullopt;
    if (!xi || !zi) return args::fault(std::string("Each point of 'path' needs x and z."));
    given.push_back({static_cast<double>(*xi), static_cast<double>(*zi)});
  }
  const double spacing = args::row_number(args, "spacing");
  // Each segment's point count first, so that a path asking for too many is refused before any
  // point is made.
  std::vector<uint64_t> steps(given.size() > 1 ? given.size() - 1 : 0, 1);
  double total = 1.0;
  for (size_t i = 0; i + 1 < given.size(); ++i) {
    double k = 1.0;
    if (spacing > 0.0) {
      k = std::max(1.0, std::ceil(std::hypot(given[i + 1].x - given[i].x, given[i + 1].z - given[i].z) / spacing));
    }
    total += k;
    if (!(total <= static_cast<double>(kPathPointsMax))) {
      return args::fault(std::string("'path' needs too many points: raise 'spacing'."));
    }
    steps[i] = static_cast<uint64_t>(k);
  }
  std::vector<PathPointXz> dense;
  dense.reserve(static_cast<size_t>(total));
  dense.push_back(given.front());
  for (size_t i = 0; i + 1 < given.size(); ++i) {
    const PathPointXz p0 = given[i];
    const PathPointXz p1 = given[i + 1];
    const double k = static_cast<double>(steps[i]);
    for (uint64_t j = 1; j <= steps[i]; ++j) {
      const double t = static_cast<double>(j) / k;
      dense.push_back({p0.x + (p1.x - p0.x) * t, p0.z + (p1.z - p0.z) * t});
    }
  }
  const float rotation = static_cast<float>(args::row_number(args, "rotation"));
  const bool symmetry = args::row_flag(args, "symmetry");
  const int64_t width = static_cast<int64_t>(door.ctx.project->width);
  const int64_t depth = static_cast<int64_t>(door.ctx.project->depth);
  std::vector<Stamp> stamps;
  for (const PathPointXz& p : dense) {
    const int64_t x = core::round_saturating<int64_t>(p.x);
    const int64_t z = core::round_saturating<int64_t>(p.z);
    std::vector<app::SymmetryImage> images =
        symmetry ? door.symmetry.images(x, z, rotation) : std::vector<app::SymmetryImage>{{x, z, rotation}};
    for (const app::SymmetryImage& image : images) {
      if (image.x < 0 || image.x >= width || image.z < 0 || image.z >= depth) continue;
      float degrees = std::fmod(image.rotation, 360.0f);
      if (degrees < 0.0f) degrees += 360.0f;
      stamps.push_back(Stamp{image.x, image.z, degrees * kRadiansPerDegree});
    }
  }
  return stamps;
}

const core::brush::Brush* active_brush(const app::AgentDoor& door) {
  return app::tools::current_brush(door.brushes.brush_groups, door.brushes.brush_group_index, door.brushes.brush_index);
}

core::CellRect stamp_rect(const app::AgentDoor& door, std::span<const Stamp> stamps, uint64_t radius) {
  if (stamps.empty()) return core::CellRect{0, 0, 0, 0};
  const core::brush::Brush* brush = active_brush(door);
  int64_t x0 = INT64_MAX, z0 = INT64_MAX, x1 = INT64_MIN, z1 = INT64_MIN;
  for (const Stamp& s : stamps) {
    const uint64_t half_u = brush ? core::brush_ops::half_extent(*brush, radius, s.rotation) : radius;
    const int64_t half = static_cast<int64_t>(std::min<uint64_t>(half_u, uint64_t{1} << 40));
    x0 = std::min(x0, s.x - half - 1);
    z0 = std::min(z0, s.z - half - 1);
    x1 = std::max(x1, s.x + half + 1);
    z1 = std::max(z1, s.z + half + 1);
  }
  const auto clamp_to = [](int64_t v, uint64_t size) {
    return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, std::max<int64_t>(static_cast<int64_t>(size) - 1, 0)));
  };
  const uint64_t w = door.ctx.project->width;
  const uint64_t d = door.ctx.project->depth;
  return core::CellRect{clamp_to(x0, w), clamp_to(z0, d), clamp_to(x1, w), clamp_to(z1, d)};
}

// ---- splines --------------------------------------------------------------------------------------

namespace {

std::optional<float> number_of(const Value* v) {
  if (!v || !v->is_number()) return std::nullopt;
  return static_cast<float>(v->as_double());
}

constexpr std::array<std::pair<std::string_view, core::river::ProfilePreset::Kind>, 6> kProfileWords = {{
    {"gentle", core::river::ProfilePreset::Gentle},
    {"bowl", core::river::ProfilePreset::Bowl},
    {"v", core::river::ProfilePreset::V},
    {"beach", core::river::ProfilePreset::Beach},
    {"canal", core::river::ProfilePreset::Canal},
    {"shelf", core::river::ProfilePreset::Shelf},
}};

Result<core::RiverProfile> read_profile(const Value* value) {
  using core::river::ProfilePreset;
  if (!value || value->is_null()) return ProfilePreset{ProfilePreset::Gentle}.profile();
  if (value->is_string()) {
    for (const auto& [word, kind] : kProfileWords) {
      if (value->as_string() == word) return ProfilePreset{kind}.profile();
    }
    return args::fault("Unknown profile: " + value->as_string() + " (gentle, bowl, v, beach, canal, shelf)");
  }
  if (!value->is_array()) return args::fault(std::string("Invalid 'profile': expected a word or a list of [x, y] pairs"));
  std::vector<core::RiverProfile::Point> points;
  for (size_t i = 0; i < value->as_array().size(); ++i) {
    const Value& pair = value->as_array()[i];
    const bool numbers = pair.is_array() && pair.as_array().size() == 2 && pair.as_array()[0].is_number() &&
                         pair.as_array()[1].is_number();
    if (!numbers) {
      return args::fault("Invalid 'profile': element " + std::to_string(i) + " is not an [x, y] pair of numbers");
    }
    points.push_back({static_cast<float>(pair.as_array()[0].as_double()),
                      static_cast<float>(pair.as_array()[1].as_double())});
  }
  return core::RiverProfile::make(points);
}

}  // namespace

Result<std::vector<core::PathPoint>> read_spline_points(const Value& value) {
  if (!value.is_array()) return args::fault(std::string("A branch is a list of points."));
  if (value.as_array().size() < 2) return args::fault(std::string("Each branch needs at least two control points."));
  std::vector<core::PathPoint> points;
  for (const Value& item : value.as_array()) {
    const std::optional<float> x = number_of(find(item, "x"));
    const std::optional<float> z = number_of(find(item, "z"));
    if (!x || !z) return args::fault(std::string("Each point needs x and z."));
    core::PathPoint point{*x, *z, std::nullopt, std::nullopt, std::nullopt};
    const Value* tangent = find(item, "tangent");
    if (tangent && !tangent->is_null()) {
      const bool pair = tangent->is_array() && tangent->as_array().size() == 2 &&
                        tangent->as_array()[0].is_number() && tangent->as_array()[1].is_number();
      if (!pair) return args::fault(std::string("'tangent' expects [dx, dz]."));
      point.tangent = std::array<float, 2>{static_cast<float>(tangent->as_array()[0].as_double()),
                                           static_cast<float>(tangent->as_array()[1].as_double())};
    }
    point.width = number_of(find(item, "width"));
    point.depth = number_of(find(item, "depth"));
    points.push_back(point);
  }
  return points;
}

Result<Spline> read_spline(const Value& args) {
  const Value* first = find(args, "points");
  if (!first) return args::fault(std::string("Missing field 'points'."));
  Spline spline;
  Result<std::vector<core::PathPoint>> points = read_spline_points(*first);
  if (!points) return std::move(points).error();
  spline.branches.push_back(std::move(*points));
  if (const Value* more = args::lookup(args, "branches", args::ArgType::Array)) {
    for (const Value& branch : more->as_array()) {
      Result<std::vector<core::PathPoint>> read = read_spline_points(branch);
      if (!read) return std::move(read).error();
      spline.branches.push_back(std::move(*read));
    }
  }
  Result<core::RiverProfile> profile = read_profile(&args::row_value(args, "profile"));
  if (!profile) return std::move(profile).error();
  spline.defaults.profile = *profile;
  spline.defaults.width = static_cast<float>(args::row_number(args, "width"));
  spline.defaults.depth = static_cast<float>(args::row_number(args, "depth"));
  if (const std::optional<double> water = args::row_opt_number(args, "water")) spline.defaults.water = static_cast<float>(*water);
  return spline;
}

// ---- editing --------------------------------------------------------------------------------------

namespace {

core::global_ops::GlobalTarget global_target(Target target, bool remove) {
  namespace g = core::global_ops;
  if (target.kind == TargetKind::Material) return {g::GlobalTarget::Plane::Surface, target.id};
  if (target.kind == TargetKind::Biome) return {g::GlobalTarget::Plane::Biome, target.id};
  if (const std::optional<core::LayerKind> kind = stack_kind(target.kind)) {
    return {g::GlobalTarget::Plane::Layer, target.id, *kind, remove};
  }
  return {};
}

std::string too_large_text(uint64_t limit) {
  return "Nothing changed: the change is too large to undo (its undo step would pass the " +
         std::to_string(limit >> 20) + " MiB of the undo history). Narrow it with constraints or a mask.";
}

}  // namespace

Result<uint64_t> apply_target(const app::AgentDoor& door, Target target, bool remove,
                            const core::brush::ConstraintSet& constraints, std::optional<std::span<const uint8_t>> mask) {
  door.cancel_float();
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return args::fault(std::string(app::kRetryText));
  if (p->width == 0 || p->depth == 0) return uint64_t{0};
  const core::CellRect rect{0, 0, p->width - 1, p->depth - 1};
  // The step is packed tile by tile as the map is painted; one that would not fit in the whole
  // history's budget is refused and put back rather than kept past it.
  const uint64_t limit = door.ctx.undo.max_bytes();
  core::GlobalStep step = core::apply_global(*p, global_target(target, remove), constraints, mask, limit);
  if (step.too_large) {
    door.after_external_edit(rect.x0, rect.z0, rect.x1, rect.z1);
    return args::fault(too_large_text(limit));
  }
  const uint64_t changed = step.changed;
  if (step.patch) door.ctx.undo.push(core::Patch{std::move(step.patch)});
  door.after_external_edit(rect.x0, rect.z0, rect.x1, rect.z1);
  return changed;
}

namespace {

// A planned whole-map paint on its way into the map: the plan, the write of its patch while it is
// written a share per frame, and the reply once it is in.
struct PaintWrite {
  std::optional<core::GlobalStep> step;
  std::optional<core::PackedWrite> write;
  std::optional<app::McpReply> reply;
};

// The written paint's step pushed and the map's views and regions told; its changed cells.
uint64_t adopt_global(const app::AgentContext& ctx, const core::TerrainProject& p, core::GlobalStep& step) {
  const uint64_t changed = step.changed;
  if (step.patch) ctx.undo.push(core::Patch{std::move(step.patch)});
  ctx.after_external_edit(core::CellRect{0, 0, p.width - 1, p.depth - 1});
  return changed;
}

}  // namespace

std::optional<HeldMap> hold_map_for_job(const app::AgentDoor& door) {
  if (door.agent_calls.editing) return std::nullopt;
  door.cancel_float();
  // Alone now: no other job reads the map, and none can start an edit while the share is held.
  if (!door.ctx.project_mut()) return std::nullopt;
  auto held = std::make_shared<std::shared_ptr<const core::TerrainProject>>(door.ctx.project);
  const core::TerrainProject* planned_on = held->get();
  return HeldMap{std::move(held), planned_on};
}

MapTakenBack take_back_map(const app::AgentContext& ctx, std::shared_ptr<const core::TerrainProject>& held,
                           const core::TerrainProject* planned_on) {
  held.reset();
  if (ctx.project.get() != planned_on) return MapTakenBack{nullptr, true};
  // Another reader (the agent's count, an export) may still share the map: the change waits.
  core::TerrainProject* p = ctx.project_mut();
  if (!p) held = ctx.project;
  return MapTakenBack{p, false};
}

app::McpOutcome start_target_job(const app::AgentDoor& door, Target target, bool remove,
                                 core::brush::ConstraintSet constraints,
                                 std::function<std::string(uint64_t changed)> answer) {
  return start_global_job(door, app::McpJob::PaintGlobal, global_target(target, remove), std::move(constraints),
                          std::move(answer));
}

app::McpOutcome start_global_job(const app::AgentDoor& door, app::McpJob kind, core::global_ops::GlobalTarget what,
                                 core::brush::ConstraintSet constraints,
                                 std::function<std::string(uint64_t changed)> answer) {
  std::optional<HeldMap> hold = hold_map_for_job(door);
  if (!hold) return app::mcp_busy();
  auto [held, planned_on] = std::move(*hold);
  const uint64_t limit = door.ctx.undo.max_bytes();
  auto job = std::make_shared<app::Job<core::GlobalStep>>(app::Job<core::GlobalStep>::start(
      [planned_on, what, constraints = std::move(constraints), limit](io::Progress&) -> Result<core::GlobalStep> {
        return core::plan_global(*planned_on, what, constraints, std::nullopt, limit);
      }));
  // The context's references and operations stay valid while the application lives, which
  // outlives its agent calls' state, and so this job.
  app::AgentContext ctx = door.ctx;
  // A plan over many tiles is written a share per frame; its reply waits for the write's end.
  auto writing = std::make_shared<PaintWrite>();
  auto finish = [job, held, planned_on, what, limit, ctx, writing, kind,
                 answer = std::move(answer)]() -> std::optional<app::McpReply> {
    if (writing->reply) return std::exchange(writing->reply, std::nullopt);
    if (writing->step) return std::nullopt;
    const MapTakenBack map = take_back_map(ctx, *held, planned_on);
    if (map.replaced) {
      return app::McpReply(std::string("Nothing changed: another map was opened while the paint was being planned."));
    }
    if (!map.project) return std::nullopt;
    core::TerrainProject* p = map.project;
    app::JobOutcome<core::GlobalStep> outcome = job->join();
    core::GlobalStep* step = std::get_if<core::GlobalStep>(&outcome);
    if (!step) return app::McpReply("Nothing changed: " + app::outcome_error_text(outcome));
    if (step->too_large) return app::McpReply(too_large_text(limit));
    if (!step->patch || step->patch->tiles.size() <= core::kShareWriteTiles) {
      (void)core::finish_global(*p, what, *step);
      return app::mcp_ok(answer(adopt_global(ctx, *p, *step)));
    }
    writing->step = std::move(*step);
    writing->write.emplace(*writing->step->patch, true);
    app::MapWriteJob write = app::packed_map_write(writing, writing->write, [writing, what, ctx, answer](core::TerrainProject& into) {
      core::settle_global(into, what, *writing->step, writing->write->losses());
      writing->write.reset();
      writing->reply = app::mcp_ok(answer(adopt_global(ctx, into, *writing->step)));
    });
    write.kind = kind;
    ctx.start_map_write(std::move(write));
    return std::nullopt;
  };
  door.agent_calls.editing = app::AgentCallsState::EditingJob{
      kind,
      // Past the plan (its worker joined) the write's end is what `finish` waits for.
      [job, writing] { return writing->step.has_value() || job->finished(); }, std::move(finish)};
  return app::McpDeferred{kind, {}};
}

TerrainEdit TerrainEdit::begin(const app::AgentDoor& door, core::CellRect rect) {
  door.cancel_float();
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return TerrainEdit(door, rect, nullptr);
  if (!door.ctx.undo.capturing()) door.ctx.undo.begin_tiles();
  door.ctx.undo.capture_tiles_rect(*p, rect.x0, rect.z0, rect.x1, rect.z1);
  return TerrainEdit(door, rect, p);
}

std::string TerrainEdit::finish() {
  if (!project_) return {};
  door_->ctx.undo.record_rect(rect_.x0, rect_.z0, rect_.x1, rect_.z1);
  const core::Losses losses = door_->ctx.undo.end_stroke(*project_);
  core::compact_stacks(*project_);
  // Every change of the edit lies in its captured rectangle: only the tiles there are rescanned.
  project_->mark_range_stale(rect_.x0, rect_.z0, rect_.x1, rect_.z1);
  door_->after_external_edit(rect_.x0, rect_.z0, rect_.x1, rect_.z1);
  return door_->ctx.undo_loss_text(losses, lost_writes_);
}

std::string with_losses(std::string reply, const std::string& lost) {
  if (lost.empty()) return reply;
  return reply + "\n" + lost;
}

}  // namespace quarrend::mcp

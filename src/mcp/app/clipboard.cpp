// The agent's terrain clipboard tool: copies a rectangle of the map into the editor's clipboard
// (the one the user's paste inserts), pastes that content with a scale, rotation, height blend and
// constraints, or moves a rectangle in one step. UI thread only.
//
// A paste or move is written as one terrain undo step, never left floating: the agent has no
// frame to settle a float with. Over many tiles of a big map it is made on a copy on a worker and
// written back a share per frame, the call answered at its end. Both drop a float the user holds
// before anything else, so what they read (cells, selection, constraints) is the terrain without
// its preview.
//
// Sections: the scope list · placing · the tool.
#include <cmath>
#include <memory>
#include <numbers>

#include "app/agent/door/door.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/clipboard/clipboard.hpp"
#include "mcp/app/copy_edit.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/map_rect.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::ClipboardData;
using core::ClipboardEntry;
using core::json::Value;

constexpr std::string_view kTimes = " \xC3\x97 ";

// ---- the scope list -----------------------------------------------------------------------------

Result<ClipboardEntry> mcp_clipboard_entry(std::string_view word, int64_t id) {
  if (std::optional<ClipboardEntry> entry = ClipboardEntry::from_scope(word, id)) return *entry;
  return args::fault("Unknown scope: " + std::string(word));
}

// "scope" as a list of names or {scope, id} objects, or one name with "id" beside it.
Result<std::vector<ClipboardEntry>> mcp_clipboard_entries(const Value& a) {
  std::vector<ClipboardEntry> entries;
  const Value* scope = &args::row_value(a, "scope");
  if (!scope->is_array()) {
    const Value& word = *scope;
    Result<ClipboardEntry> one = mcp_clipboard_entry(word.is_string() ? word.as_string() : std::string("all"), args::row_int(a, "id"));
    if (!one) return std::move(one).error();
    entries.push_back(*one);
    return entries;
  }
  for (const Value& element : scope->as_array()) {
    Result<ClipboardEntry> entry =
        element.is_string() ? mcp_clipboard_entry(element.as_string(), 0)
                            : mcp_clipboard_entry(args::string_arg(element, "scope").value_or(""),
                                              args::i64(element, "id", 0));
    if (!entry) return std::move(entry).error();
    entries.push_back(*entry);
  }
  return entries;
}

// The selection as the copy's mask: none when nothing is selected, or when the mask was made for
// another map size (its indices would name other cells).
const core::SelectionMask* copy_mask(const AgentDoor& door) {
  const core::brush::SelectionCells& mask = door.ctx.selection.mask;
  if (!mask || mask->count() == 0) return nullptr;
  const core::TerrainProject& p = *door.ctx.project;
  return mask->width() == p.width && mask->depth() == p.depth ? mask.get() : nullptr;
}

struct Source {
  MapRect rect;
  std::vector<ClipboardEntry> entries;
};

Result<Source> read_source(const AgentDoor& door, const Value& a) {
  const MapRect rect = read_map_rect(a, door.ctx.project->width, door.ctx.project->depth);
  Result<std::vector<ClipboardEntry>> entries = mcp_clipboard_entries(a);
  if (!entries) return std::move(entries).error();
  return Source{rect, std::move(*entries)};
}

std::shared_ptr<const ClipboardData> snapshot(const AgentDoor& door, const Source& s) {
  return std::make_shared<const ClipboardData>(ClipboardData::snapshot(
      *door.ctx.project, s.rect.min_x, s.rect.min_z, s.rect.max_x, s.rect.max_z, s.entries, copy_mask(door)));
}

// ---- placing ------------------------------------------------------------------------------------

// Where and how content of w × d cells lands, read from the arguments.
struct Placement {
  core::PasteTransform transform;
  core::HeightBlend blend = core::HeightBlend::Merge;
  core::CellRect dest;
  core::brush::ConstraintSet constraints;
};

Result<Placement> read_placement(const AgentDoor& door, const Value& a, size_t w, size_t d) {
  const core::TerrainProject& p = *door.ctx.project;
  const auto cell = [&](std::string_view key, uint64_t side) {
    const int64_t given = args::row_int(a, key);
    const int64_t in_map = std::clamp<int64_t>(given, 0, static_cast<int64_t>(side) - 1);
    if (in_map != given) args::note(a, key, std::to_string(given) + " is off the map; " + std::to_string(in_map) + " used");
    return in_map;
  };
  const int64_t x = cell("x", p.width), z = cell("z", p.depth);
  const double scale = args::row_number(a, "scale");
  Placement out;
  core::PasteTransform& t = out.transform;
  t.scale_x = static_cast<float>(args::row_opt_number(a, "scale_x").value_or(args::clamp_to_row(a, "scale_x", scale)));
  t.scale_z = static_cast<float>(args::row_opt_number(a, "scale_z").value_or(args::clamp_to_row(a, "scale_z", scale)));
  t.height_scale = static_cast<float>(args::row_number(a, "height_scale"));
  t.lift = static_cast<float>(args::row_number(a, "lift"));
  // Whole turns taken off first (exactly, in double precision): an angle of a huge number of
  // degrees would otherwise become an infinite float, whose sine is no number.
  t.rotation = static_cast<float>(std::fmod(args::row_number(a, "rotation"), 360.0) * std::numbers::pi / 180.0);
  // The footprint's low corner on the cell (x, z): the centre half the rotated extent beyond it,
  // snapped as the user's float snaps it.
  t.center_x = static_cast<float>(x);
  t.center_z = static_cast<float>(z);
  const auto [cs, sn] = t.cos_sin();
  const float c = std::fabs(cs), s = std::fabs(sn);
  const float sx = t.scale_x * static_cast<float>(w), sz = t.scale_z * static_cast<float>(d);
  t.center_x += (sx * c + sz * s) / 2.0f;
  t.center_z += (sx * s + sz * c) / 2.0f;
  t = app::selection::snap_centre(t, w, d);

  const std::string mode = args::row_text(a, "height_mode");
  if (mode == "merge") {
    out.blend = core::HeightBlend::Merge;
  } else if (mode == "absolute") {
    out.blend = core::HeightBlend::Absolute;
  } else if (mode == "additive") {
    out.blend = core::HeightBlend::Additive;
  } else {
    return args::fault("Unknown height_mode: " + mode + " (merge, absolute or additive)");
  }
  // Only the content's size decides the destination.
  core::ClipboardData size;
  size.width = w;
  size.depth = d;
  const auto dest = app::selection::float_region(size, t, std::nullopt, p.width, p.depth);
  if (!dest) return args::fault(std::string("The paste falls outside the map."));
  const auto [x0, x1, z0, z1] = *dest;
  out.dest = core::CellRect{static_cast<uint64_t>(x0), static_cast<uint64_t>(z0), static_cast<uint64_t>(x1),
                            static_cast<uint64_t>(z1)};
  Result<core::brush::ConstraintSet> constraints = read_constraints(door, a);
  if (!constraints) return std::move(constraints).error();
  out.constraints = std::move(*constraints);
  return out;
}

// One flag per destination cell, rows of increasing z: whether the constraints let it be written.
std::vector<uint8_t> allowed_cells(const core::TerrainProject& p, const core::CellRect& r,
                                   const core::brush::ConstraintSet& constraints) {
  std::vector<uint8_t> allowed;
  allowed.reserve((r.x1 - r.x0 + 1) * (r.z1 - r.z0 + 1));
  for (uint64_t z = r.z0; z <= r.z1; ++z) {
    for (uint64_t x = r.x0; x <= r.x1; ++x) allowed.push_back(core::brush::cell_passes(p, x, z, constraints) ? 1 : 0);
  }
  return allowed;
}

// The undo rectangle of a move: the destination widened by the source and the ring of cells
// around it, whose heights the lift's fill reads at its border.
core::CellRect with_source(const core::TerrainProject& p, core::CellRect r, const MapRect& source) {
  r.x0 = std::min(source.min_x == 0 ? 0 : source.min_x - 1, r.x0);
  r.z0 = std::min(source.min_z == 0 ? 0 : source.min_z - 1, r.z0);
  r.x1 = std::max(std::min(source.max_x + 1, p.width - 1), r.x1);
  r.z1 = std::max(std::min(source.max_z + 1, p.depth - 1), r.z1);
  return r;
}

// The answer of a paste or move of content of w × d cells onto `dest`.
std::string placed_text(bool moved, const core::CellRect& r, size_t w, size_t d) {
  return std::string(moved ? "Moved" : "Pasted") + " on " + std::to_string(r.x0) + ".." + std::to_string(r.x1) +
         std::string(kTimes) + std::to_string(r.z0) + ".." + std::to_string(r.z1) + " (" + std::to_string(w) +
         std::string(kTimes) + std::to_string(d) + " source cells).";
}

// Places the content into `p`: a move's content is taken from its source in `p` (read through
// `mask`) and lifted out first; a paste's cells are written where the constraints let them.
void place_into(core::TerrainProject& p, const Placement& placed, const std::optional<Source>& source,
                std::shared_ptr<const ClipboardData> content, const core::SelectionMask* mask) {
  std::optional<std::vector<uint8_t>> allowed;
  if (source) {
    const MapRect& r = source->rect;
    content = std::make_shared<const ClipboardData>(
        ClipboardData::snapshot(p, r.min_x, r.min_z, r.max_x, r.max_z, source->entries, mask));
    ClipboardData::lift(*content, p, r.min_x, r.min_z);
  } else if (!placed.constraints.constraints.empty()) {
    allowed = allowed_cells(p, placed.dest, placed.constraints);
  }
  ClipboardData::apply(*content, p, placed.transform, placed.blend, allowed ? &*allowed : nullptr);
}

// Writes the content as one undo step. A paste gives its content; a move gives its source, whose
// content is taken once the project is the move's alone and lifted out before it is written. Over
// more tiles than a call writes, on a map that can be copied, it is made on a copy as the agent's
// editing job: written in the call, a whole-map paste held the window for seconds on a 4096² map.
McpOutcome mcp_clipboard_place(const AgentDoor& door, const Value& a, size_t w, size_t d,
                               const std::optional<Source>& source, std::shared_ptr<const ClipboardData> content) {
  Result<Placement> read = read_placement(door, a, w, d);
  if (const std::string* e = error_of(read)) return McpReply(*e);
  const Placement& placed = *read;
  const core::CellRect undo_rect = source ? with_source(*door.ctx.project, placed.dest, source->rect) : placed.dest;
  std::string reply = placed_text(source.has_value(), placed.dest, w, d);
  if (tiles_under(MapRect{undo_rect.x0, undo_rect.x1, undo_rect.z0, undo_rect.z1}) > kInCallTiles && runs_on_copy(door)) {
    core::brush::SelectionCells mask = copy_mask(door) ? door.ctx.selection.mask : nullptr;
    return start_copy_edit(door, app::McpJob::ClipboardPlace,
                           [placed, source, content = std::move(content), mask = std::move(mask), reply = std::move(reply),
                            undo_rect](core::TerrainProject& copy) {
                             place_into(copy, placed, source, content, mask.get());
                             return CopyEdit{reply, undo_rect};
                           });
  }
  TerrainEdit edit = TerrainEdit::begin(door, undo_rect);
  core::TerrainProject* p = edit.project();
  if (!p) return app::mcp_busy();
  place_into(*p, placed, source, std::move(content), copy_mask(door));
  return app::mcp_ok(with_losses(std::move(reply), edit.finish()));
}

// ---- the tool -----------------------------------------------------------------------------------

std::string copied_text(const ClipboardData& copy) {
  return "Copied: " + std::to_string(copy.width) + std::string(kTimes) + std::to_string(copy.depth) + " cells.";
}

// A copy of many tiles, read on a worker from a share of the map (edits wait for it meanwhile, as
// for the other agent jobs) and put on the clipboard in the frame that finds it done.
McpOutcome start_copy_job(const AgentDoor& door, const Source& source) {
  if (door.agent_calls.editing) return app::mcp_busy();
  std::shared_ptr<const core::TerrainProject> map = door.ctx.project;
  core::brush::SelectionCells mask = copy_mask(door) ? door.ctx.selection.mask : nullptr;
  using Copy = std::shared_ptr<const ClipboardData>;
  auto job = std::make_shared<app::Job<Copy>>(
      app::Job<Copy>::start([map = std::move(map), mask = std::move(mask), s = source](io::Progress&) -> Result<Copy> {
        const MapRect& r = s.rect;
        return std::make_shared<const ClipboardData>(
            ClipboardData::snapshot(*map, r.min_x, r.min_z, r.max_x, r.max_z, s.entries, mask.get()));
      }));
  // The clipboard lives with the application, which outlives its agent calls' state.
  auto finish = [job, &content = door.copy_paste.content]() -> std::optional<McpReply> {
    app::JobOutcome<Copy> outcome = job->join();
    Copy* copy = std::get_if<Copy>(&outcome);
    if (!copy) return McpReply("Nothing copied: " + app::outcome_error_text(outcome));
    const std::string reply = copied_text(**copy);
    content.clipboard = std::move(*copy);
    return app::mcp_ok(reply);
  };
  door.agent_calls.editing = app::AgentCallsState::EditingJob{
      app::McpJob::ClipboardCopy, [job] { return job->finished(); }, std::move(finish)};
  return app::McpDeferred{app::McpJob::ClipboardCopy, {}};
}

McpOutcome clipboard(const AgentDoor& door, const Value& a) {
  const std::string action = args::row_text(a, "action");
  if (action == "copy") {
    // A map half written by a whole-map write (a big undo, a paint) is no map to copy.
    if (door.ctx.jobs.map_write) return app::mcp_busy();
    Result<Source> source = read_source(door, a);
    if (const std::string* e = error_of(source)) return McpReply(*e);
    if (tiles_under(source->rect) > kInCallTiles) return start_copy_job(door, *source);
    std::shared_ptr<const ClipboardData> copy = snapshot(door, *source);
    const std::string reply = copied_text(*copy);
    door.copy_paste.content.clipboard = std::move(copy);
    return app::mcp_ok(reply);
  }
  if (action == "paste") {
    door.cancel_float();
    std::shared_ptr<const ClipboardData> content = door.copy_paste.content.clipboard;
    if (!content) return McpReply(std::string("The clipboard is empty."));
    const size_t w = content->width, d = content->depth;
    return mcp_clipboard_place(door, a, w, d, std::nullopt, std::move(content));
  }
  if (action == "move") {
    door.cancel_float();
    Result<Source> source = read_source(door, a);
    if (const std::string* e = error_of(source)) return McpReply(*e);
    const MapRect& r = source->rect;
    return mcp_clipboard_place(door, a, r.max_x - r.min_x + 1, r.max_z - r.min_z + 1, *source, nullptr);
  }
  return McpReply("Unknown action: " + action + " (copy, paste or move)");
}

}  // namespace

namespace tools {

app::McpOutcome clipboard(const app::AgentDoor& door, const core::json::Value& args) { return mcp::clipboard(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp

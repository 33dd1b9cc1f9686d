// The agent tools for what guides the editing rather than changing the terrain: the reference
// images over the 2D map ("overlay") and the terrain and node-graph histories ("history"). Both
// answer at once. UI thread only.
//
// Sections: argument readers · overlay · history · the rows.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "app/agent/door/door.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/platform/file.hpp"
#include "core/text/utf8.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {
namespace {

using app::ImageOverlay;
using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;

// A picture file larger than this is refused before it is read: no reference image needs it, and
// reading it whole could take the memory the editor needs.
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr size_t kListedSteps = 20;
constexpr std::string_view kIndexError = "Field 'index' missing or out of range.";
constexpr std::string_view kUnlabelled = "edit made in the application";

// ---- argument readers -------------------------------------------------------------------------

// Any JSON number; other values count as absent.
const Value* number_arg(const Value& args, std::string_view key) { return args::lookup(args, key, args::ArgType::Number); }

// ---- overlay ----------------------------------------------------------------------------------

// Writes the placement fields the arguments give; an absent one stays as it is, so setting one
// field never disturbs the others (a picture scaled differently along x and z keeps both scales
// unless a scale is asked for).
void overlay_set(ImageOverlay& o, const Value& args) {
  app::SavedOverlay& p = o.placement;
  if (const Value* x = number_arg(args, "x")) p.cx = x->as_f32();
  if (const Value* z = number_arg(args, "z")) p.cz = z->as_f32();
  if (const std::optional<double> s = args::row_opt_number(args, "blocks_per_pixel")) {
    const auto scale = static_cast<float>(*s);
    p.sx = scale;
    p.sz = scale;
  }
  if (const Value* r = number_arg(args, "rotation")) p.rot = static_cast<float>(r->as_double() * kRadiansPerDegree);
  if (const std::optional<double> t = args::row_opt_number(args, "transparency")) p.transparency = static_cast<float>(*t);
  if (const std::optional<bool> v = args::bool_arg(args, "visible")) p.visible = *v;
}

Value overlay_row(size_t index, const ImageOverlay& o) {
  Object row;
  row.insert("index", Value(static_cast<uint64_t>(index)));
  row.insert("name", Value(o.name));
  row.insert("path", o.source ? Value(o.source->string()) : Value(nullptr));
  row.insert("pixels", Value(Array{Value(o.image_width), Value(o.image_height)}));
  Object center;
  center.insert("x", Value(static_cast<double>(o.placement.cx)));
  center.insert("z", Value(static_cast<double>(o.placement.cz)));
  row.insert("center", Value(std::move(center)));
  row.insert("blocks_per_pixel", Value(static_cast<double>(o.placement.sx)));
  row.insert("rotation", Value(static_cast<double>(o.placement.rot * kDegreesPerRadian)));
  row.insert("transparency", Value(static_cast<double>(o.placement.transparency)));
  row.insert("visible", Value(o.placement.visible));
  return Value(std::move(row));
}

// The file name shown for a picture: "image" when the path has none or it is not UTF-8.
std::string picture_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !utf8::is_valid(name)) return "image";
  return name;
}

McpOutcome overlay(const AgentDoor& door, const Value& args) {
  std::vector<ImageOverlay>& overlays = door.overlays.overlays;
  const std::string action = args::row_text(args, "action");
  if (action == "list") {
    Array rows;
    for (size_t i = 0; i < overlays.size(); ++i) rows.push_back(overlay_row(i, overlays[i]));
    Object out;
    out.insert("overlays", Value(std::move(rows)));
    return app::mcp_json_out(Value(std::move(out)));
  }
  if (action == "add") {
    const std::filesystem::path path(args::row_text(args, "path"));
    Result<Bytes> bytes = core::read_whole_file(path, kMaxImageBytes);
    if (!bytes) return McpReply("Cannot read: " + bytes.error().to_string());
    // The decoder's refusal is on the status line, which is also what the agent is told.
    if (std::optional<std::string> refused = door.add_overlay(picture_name(path), *bytes, path)) return McpReply(std::move(*refused));
    overlay_set(overlays.back(), args);
    return app::mcp_ok("Reference image " + std::to_string(overlays.size() - 1) + " added.");
  }
  if (action == "set" || action == "remove") {
    const int64_t index = args::i64(args, "index", -1);
    if (index < 0 || static_cast<uint64_t>(index) >= overlays.size()) return McpReply(std::string(kIndexError));
    const auto at = static_cast<size_t>(index);
    if (action == "set") {
      overlay_set(overlays[at], args);
      return app::mcp_ok("Reference image " + std::to_string(at) + " updated.");
    }
    app::overlay::remove_overlay(door.overlays, at, door.retired_textures);
    door.overlays.selected_overlay.reset();
    return app::mcp_ok("Reference image " + std::to_string(at) + " removed.");
  }
  return McpReply("Unknown action: " + action + " (list, add, set or remove)");
}

// ---- history ----------------------------------------------------------------------------------

std::string step_label(const app::AgentCallsState& calls, uint64_t id) {
  const auto& labels = calls.mcp_step_labels;
  const auto found = labels.find(id);
  return found != labels.end() ? found->second : std::string(kUnlabelled);
}

Value step_rows(const AgentDoor& door, const std::vector<uint64_t>& ids) {
  Array rows;
  for (size_t i = 0; i < ids.size() && i < kListedSteps; ++i) {
    Object row;
    row.insert("id", Value(ids[i]));
    row.insert("label", Value(step_label(door.agent_calls, ids[i])));
    rows.push_back(Value(std::move(row)));
  }
  return Value(std::move(rows));
}

McpOutcome node_history(const AgentDoor& door, const std::string& action) {
  // Graph edits not yet recorded become a step first, whatever the action, as around the node
  // tools: otherwise an undo would throw them away unrecorded.
  app::capture_node_undo(door.nodes_ui, door.ctx.node_graph);
  const app::NodeUndo& u = door.nodes_ui.undo;
  if (action == "undo") {
    if (u.undo_stack.empty()) return McpReply(std::string("Nothing to undo in the graph."));
    door.nodes_undo();
    return app::mcp_ok("Graph undo applied.");
  }
  if (action == "redo") {
    if (u.redo_stack.empty()) return McpReply(std::string("Nothing to redo in the graph."));
    door.nodes_redo();
    return app::mcp_ok("Graph redo applied.");
  }
  return McpReply("Unknown action: " + action + " (undo or redo)");
}

McpOutcome terrain_history(const AgentDoor& door, const std::string& action) {
  if (action != "list" && action != "undo" && action != "redo") {
    return McpReply("Unknown action: " + action + " (undo, redo or list)");
  }
  if (action == "list") {
    const auto [undo_ids, redo_ids] = door.ctx.undo.step_ids();
    Object out;
    out.insert("undo", step_rows(door, undo_ids));
    out.insert("redo", step_rows(door, redo_ids));
    out.insert("order", Value("Most recent first, 20 at most per list."));
    return app::mcp_json_out(Value(std::move(out)));
  }
  const bool forward = action == "redo";
  const std::optional<uint64_t> id = forward ? door.ctx.undo.next_redo_id() : door.ctx.undo.last_id();
  if (!id) return McpReply("Nothing to " + action + ".");
  if (door.agent_calls.editing || !door.ctx.project_mut()) return app::mcp_busy();
  if (forward) {
    door.redo_step();
  } else {
    door.undo_step();
  }
  // The reply once the step has moved: now, or at the end of a big step's write. The history and
  // the calls' state outlive the call (the door is made for this call alone).
  auto reply = [&undo = door.ctx.undo, &calls = door.agent_calls, forward, action, id]() -> McpReply {
    const std::optional<uint64_t> moved = forward ? undo.last_id() : undo.next_redo_id();
    if (moved != id) return McpReply("The " + action + " could not be applied.");
    std::string label = step_label(calls, *id);
    while (!label.empty() && label.back() == '.') label.pop_back();
    return app::mcp_ok(std::string(forward ? "Redone" : "Undone") + ": " + label + ".");
  };
  if (!door.ctx.undo.writing()) return reply();
  const app::AsyncJobs& jobs = door.ctx.jobs;
  door.agent_calls.editing = app::AgentCallsState::EditingJob{
      app::McpJob::History, [&jobs] { return !jobs.map_write; }, [reply] { return std::optional<McpReply>(reply()); }};
  return app::McpDeferred{app::McpJob::History, {}};
}

McpOutcome history(const AgentDoor& door, const Value& args) {
  const std::string action = args::row_text(args, "action");
  if (args::row_word(args, "target") == "nodes") return node_history(door, action);
  return terrain_history(door, action);
}

}  // namespace

// ---- the handlers the catalogue names ---------------------------------------------------------------------------------

namespace tools {

app::McpOutcome overlay(const app::AgentDoor& door, const core::json::Value& args) { return mcp::overlay(door, args); }
app::McpOutcome history(const app::AgentDoor& door, const core::json::Value& args) { return mcp::history(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp

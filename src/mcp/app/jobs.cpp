// The agent's job tools: what background jobs run and which agent call waits for one, and the
// cancel of the agent's script run. Both are answered while a job runs (the agent step lets calls
// that only read, or only ask a job to stop, past a waiting call), so an agent whose job outlasts
// its patience can look at it and stop it. UI thread only.
#include <chrono>
#include <string>

#include "app/agent/door/door.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/ops.hpp"

namespace quarrend::mcp {
namespace {

using app::AgentDoor;
using app::McpJob;
using app::McpOutcome;
using app::McpReply;
using core::json::Array;
using core::json::Object;
using core::json::Value;

// The name of a job kind: the tool that starts it.
const char* tool_of(McpJob kind) {
  switch (kind) {
    case McpJob::Export: return "export_world";
    case McpJob::NodeBake: return "nodes_bake";
    case McpJob::WorldImport: return "import_world";
    case McpJob::BlockImport: return "import_blocks";
    case McpJob::ScriptRun: return "script_run";
    case McpJob::Stats: return "stats";
    case McpJob::PaintGlobal: return "tool_paint_global";
    case McpJob::History: return "history";
    case McpJob::Erosion: return "tool_erosion";
    case McpJob::ClipboardCopy:
    case McpJob::ClipboardPlace: return "clipboard";
    case McpJob::Annotation: return "annotation";
    case McpJob::River: return "tool_river";
    case McpJob::EraseAll: return "tool_paint";
    case McpJob::WaterFill:
    case McpJob::WaterLower:
    case McpJob::WaterDrain:
    case McpJob::WaterRewet: return "tool_water";
    case McpJob::Preview: return "render_preview";
    case McpJob::HeightmapExport: return "export_heightmap";
    case McpJob::ColormapExport: return "export_colormap";
    case McpJob::ProjectNew: return "project_new";
    case McpJob::ProjectResize: return "project_resize";
    case McpJob::NodesPreview: return "nodes_preview";
    case McpJob::ProjectOpen: return "project_open";
    case McpJob::ProjectSave: return "project_save";
  }
  return "";
}

Value progress(uint64_t done, uint64_t total) {
  Object out;
  out.insert("done", Value(done));
  out.insert("total", Value(total));
  return Value(std::move(out));
}

Value job(McpJob kind, Value progress_value, bool cancellable) {
  Object out;
  out.insert("job", Value(tool_of(kind)));
  out.insert("progress", std::move(progress_value));
  out.insert("cancellable", Value(cancellable));
  return Value(std::move(out));
}

// A job the user started from the window, as the job list shows it.
Value from_window(McpJob kind, Value progress_value) {
  Value row = job(kind, std::move(progress_value), false);
  row.as_object().insert("started_by", Value("window"));
  return row;
}

// The running jobs of the kinds an agent call can wait for, whoever started them.
Array running_jobs(const AgentDoor& door) {
  const app::AsyncJobs& j = door.ctx.jobs;
  Array out;
  if (j.world_export) {
    out.push_back(job(McpJob::Export, progress(j.world_export->job.progress().done.load(), j.world_export->total), false));
  }
  if (j.bake) {
    const Value p = j.bake->counters ? progress(j.bake->counters->first.load(), j.bake->counters->second.load()) : Value();
    out.push_back(job(McpJob::NodeBake, p, false));
  }
  if (j.wp_import) out.push_back(job(McpJob::WorldImport, Value(), false));
  if (j.source_import) {
    const io::Progress& p = j.source_import->handle.progress();
    out.push_back(job(McpJob::BlockImport, progress(p.done.load(), p.total.load()), false));
  }
  if (j.script || door.scripts_tab.script_run) {
    const app::scripts_panel::ScriptRun* run = door.scripts_tab.script_run ? &*door.scripts_tab.script_run : nullptr;
    Object p;
    if (run) {
      p.insert("pass", Value(uint64_t{run->pass}));
      p.insert("passes", Value(uint64_t{run->passes}));
    }
    if (j.script) {
      p.insert("done", Value(j.script->progress().done.load()));
      p.insert("total", Value(j.script->progress().total.load()));
    }
    out.push_back(job(McpJob::ScriptRun, Value(std::move(p)), true));
  }
  if (door.agent_calls.reading) out.push_back(job(door.agent_calls.reading_kind, Value(), false));
  // Once planned, a whole-map change is written a share per frame: its progress is the write's.
  const Value written = j.map_write && j.map_write->progress ? std::apply(progress, j.map_write->progress()) : Value();
  if (const app::AgentCallsState::EditingJob* editing = door.agent_calls.editing ? &*door.agent_calls.editing : nullptr) {
    out.push_back(job(editing->kind, editing->progress ? std::apply(progress, editing->progress()) : written, false));
  } else if (j.map_write) {
    // A write the user started from the window (an undo or redo of a big step, a whole-map paint)
    // holds the map as the agent's own would: the calls that edit wait for it.
    out.push_back(from_window(j.map_write->kind, written));
  }
  // So do the window's exports and its erosion while they read a share of the map.
  if (j.colormap) out.push_back(from_window(McpJob::ColormapExport, progress(j.colormap->tiles_done, j.colormap->tiles_total)));
  if (j.heightmap_export) out.push_back(from_window(McpJob::HeightmapExport, Value()));
  if (j.erosion) {
    const io::Progress& p = j.erosion->job.progress();
    out.push_back(from_window(McpJob::Erosion, progress(p.done.load(), p.total.load())));
  }
  return out;
}

McpOutcome job_status(const AgentDoor& door, const Value&) {
  Object out;
  if (const std::optional<app::McpJobWait>& waiting = door.agent_calls.job) {
    Object w;
    w.insert("tool", Value(waiting->tool));
    if (door.agent_calls.job_since) {
      const auto waited = std::chrono::steady_clock::now() - *door.agent_calls.job_since;
      w.insert("seconds", Value(std::chrono::duration<double>(waited).count()));
    }
    out.insert("waiting_call", Value(std::move(w)));
  } else {
    out.insert("waiting_call", Value());
  }
  out.insert("jobs", Value(running_jobs(door)));
  return app::mcp_json_out(Value(std::move(out)));
}

McpOutcome job_cancel(const AgentDoor& door, const Value&) {
  const app::AsyncJobs& j = door.ctx.jobs;
  if (j.script) {
    j.script->progress().cancel();
    // The run's own end answers its call, saying it was cancelled and what it kept.
    return app::mcp_ok("Cancelling the script run; its call is answered when the running pass stops.");
  }
  // Between two passes of a run: the next pass starts in a frame or two and can then be stopped.
  if (door.scripts_tab.script_run) return app::mcp_busy();
  if (j.world_export || j.bake || j.wp_import || j.source_import || j.map_write || j.colormap || j.heightmap_export ||
      j.erosion || door.agent_calls.reading || door.agent_calls.editing) {
    return McpReply(std::string("The running job cannot be cancelled: only a script run can; the others end on their own."));
  }
  return McpReply(std::string("No job is running."));
}

}  // namespace

namespace tools {

app::McpOutcome job_status(const app::AgentDoor& door, const core::json::Value& args) { return mcp::job_status(door, args); }
app::McpOutcome job_cancel(const app::AgentDoor& door, const core::json::Value& args) { return mcp::job_cancel(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp

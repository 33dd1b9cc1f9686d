// Agent tool calls between frames: at most one call a frame, a retry every 50 ms for a call that
// must wait, node-undo capture around "nodes_" tools, and the answer of calls that wait for jobs.
#include "app/agent/server/agent_calls.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <utility>

#include "app/kit/platform/window.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/version.hpp"

namespace quarrend::app::agent {

namespace {

constexpr std::string_view kClearedNote = "Note: this operation cleared the terrain undo history.";

// The reply's first line: the first item's text up to its first line feed, without the carriage
// return right before it; empty for a failure or a reply without such a text.
std::string first_line(const McpReply& result) {
  const auto* items = std::get_if<std::vector<core::json::Value>>(&result);
  if (!items || items->empty() || !items->front().is_object()) return {};
  const core::json::Value* text = items->front().as_object().find("text");
  if (!text || !text->is_string()) return {};
  const std::string& whole = text->as_string();
  const size_t feed = whole.find('\n');
  if (feed == std::string::npos) return whole;
  size_t end = feed;
  if (end > 0 && whole[end - 1] == '\r') --end;
  return whole.substr(0, end);
}

}  // namespace

bool answers_during_job(std::string_view tool) {
  static constexpr std::array<std::string_view, 10> kReaders = {
      "project_info", "sample_cells", "stats",       "script_list", "object_list",
      "layer_get",    "palette_list", "block_search", "job_status", "job_cancel"};
  return std::find(kReaders.begin(), kReaders.end(), tool) != kReaders.end();
}

namespace {

constexpr auto kRetry = std::chrono::milliseconds(50);
// How often a frame looks whether the reading job has ended.
constexpr auto kReadingPoll = std::chrono::milliseconds(15);

// The next call in the order received: one held behind a waiting call first, then the channel's.
std::optional<McpCall> next_call(AgentCallsState& state) {
  if (!state.behind.empty()) {
    McpCall call = std::move(state.behind.front());
    state.behind.pop_front();
    return call;
  }
  if (!state.server) return std::nullopt;
  return state.server->try_receive();
}

// A call that only reads, to answer while a job runs: the channel's next call when it reads, else
// the first held behind (one whose tool asked for a retry), so a reader that keeps asking for a
// retry never holds back those that come after it. A call of another tool taken from the channel
// waits for the job: as `state.call` when none waits yet, else behind the others.
std::optional<McpCall> next_reader(AgentCallsState& state) {
  if (std::optional<McpCall> received = state.server ? state.server->try_receive() : std::nullopt) {
    if (answers_during_job(received->tool)) return received;
    if (state.call) {
      state.behind.push_back(std::move(*received));
    } else {
      state.call = std::move(received);
    }
  }
  const auto held = std::find_if(state.behind.begin(), state.behind.end(),
                                 [](const McpCall& c) { return answers_during_job(c.tool); });
  if (held == state.behind.end()) return std::nullopt;
  McpCall call = std::move(*held);
  state.behind.erase(held);
  return call;
}

// Runs the call; it is put back as `state.call` when its tool asks for a retry, unless `aside`:
// a call run beside a waiting one goes behind the others then.
void run_call(AgentCallsState& state, AppContext& ctx, AppHost& host, NodesUiState& nodes_ui, McpCall call,
              bool aside, const ExecTool& exec, const LabelStep& label) {
  const std::optional<uint64_t> mark = ctx.undo.last_id();
  const bool node_tool = call.tool.rfind("nodes_", 0) == 0;
  if (node_tool) capture_node_undo(nodes_ui, ctx.node_graph);
  McpOutcome outcome = exec(call.tool, call.args);
  if (node_tool) capture_node_undo(nodes_ui, ctx.node_graph);

  if (const McpDeferred* deferred = std::get_if<McpDeferred>(&outcome)) {
    McpJobWait waiting{mark, std::move(call.reply), deferred->kind, std::move(call.tool), deferred->notes};
    if (aside) {
      // Only the reading job starts beside a waiting call, and only while it is not running.
      assert(!state.beside && "a second job started beside the waiting call");
      state.beside = std::move(waiting);
    } else {
      state.job = std::move(waiting);
      state.job_since = std::chrono::steady_clock::now();
    }
    host.request_repaint();
    return;
  }
  McpReply& answer = std::get<McpReply>(outcome);
  if (const std::string* error = std::get_if<std::string>(&answer); error && *error == kRetryText) {
    if (aside) {
      state.behind.push_back(std::move(call));
    } else {
      state.call = std::move(call);
    }
    host.request_repaint_after(kRetry);
    return;
  }
  label(mark, call.tool, answer);
  if (call.reply) call.reply(std::move(answer));
  host.request_repaint();
}

// While a call waits for its job: the first call of another tool waits as `state.call`, the
// later ones behind it in the order received, and the calls that only read run meanwhile.
void step_beside_job(AgentCallsState& state, AppContext& ctx, AppHost& host, NodesUiState& nodes_ui,
                     bool stroke_active, const ExecTool& exec, const LabelStep& label) {
  const auto reads = [](const McpCall& c) { return answers_during_job(c.tool); };
  if (state.call && reads(*state.call)) {
    state.behind.push_front(std::move(*state.call));
    state.call.reset();
  }
  if (!state.call) {
    // The earliest of the others held behind (left there when the call before them started a job).
    const auto first = std::find_if_not(state.behind.begin(), state.behind.end(), reads);
    if (first != state.behind.end()) {
      state.call = std::move(*first);
      state.behind.erase(first);
    }
  }
  std::optional<McpCall> reader = stroke_active ? std::nullopt : next_reader(state);
  if (reader) {
    run_call(state, ctx, host, nodes_ui, std::move(*reader), true, exec, label);
    return;
  }
  if (state.call || !state.behind.empty()) host.request_repaint_after(kRetry);
}

// The reading job's end answers the call that waits for it; while it runs, frames keep coming so
// that its end is seen.
void step_reading(AgentCallsState& state, AppHost& host, const LabelStep& label) {
  if (!state.reading) return;
  if (!state.reading->finished()) {
    host.request_repaint_after(kReadingPoll);
    return;
  }
  JobOutcome<McpReply> outcome = state.reading->join();
  state.reading.reset();
  const McpJob kind = std::exchange(state.reading_kind, McpJob::Stats);
  McpReply reply = std::holds_alternative<McpReply>(outcome) ? std::move(std::get<McpReply>(outcome))
                                                             : McpReply(outcome_error_text(outcome));
  job_done(state, kind, std::move(reply), label);
  host.request_repaint();
}

// The editing job's end: the change is made and the call that waits for it answered, once the
// worker is done and the map is the document's alone again.
void step_editing(AgentCallsState& state, AppHost& host, const LabelStep& label) {
  if (!state.editing) return;
  std::optional<McpReply> reply = state.editing->finished() ? state.editing->finish() : std::nullopt;
  if (!reply) {
    host.request_repaint_after(kReadingPoll);
    return;
  }
  const McpJob kind = state.editing->kind;
  state.editing.reset();
  job_done(state, kind, std::move(*reply), label);
  host.request_repaint();
}

}  // namespace

void step_call(AgentCallsState& state, AppContext& ctx, AppHost& host, NodesUiState& nodes_ui, bool stroke_active,
               const ExecTool& exec, const LabelStep& label) {
  step_reading(state, host, label);
  step_editing(state, host, label);
  if (state.job) return step_beside_job(state, ctx, host, nodes_ui, stroke_active, exec, label);
  if (!state.call) {
    state.call = next_call(state);
    if (!state.call) return;
  }
  if (stroke_active) {
    host.request_repaint_after(kRetry);
    return;
  }
  McpCall call = std::move(*state.call);
  state.call.reset();
  run_call(state, ctx, host, nodes_ui, std::move(call), false, exec, label);
}

void job_done(AgentCallsState& state, McpJob kind, McpReply reply, const LabelStep& label) {
  McpJobWait waiting;
  if (state.job && state.job->kind == kind) {
    waiting = std::move(*state.job);
    state.job.reset();
    state.job_since.reset();
  } else if (state.beside && state.beside->kind == kind) {
    waiting = std::move(*state.beside);
    state.beside.reset();
  } else {
    return;
  }
  add_notes(reply, waiting.notes);
  label(waiting.undo_mark, waiting.tool, reply);
  if (waiting.reply) waiting.reply(std::move(reply));
}

void copy_token(AgentCallsState& state) {
  if (state.token.empty()) {
    Result<std::string> token = mcp_access_token(core::app_dirs::app_data_dir());
    if (!token) return;
    state.token = std::move(*token);
  }
  ImGui::SetClipboardText(state.token.c_str());
}

void set_server(AgentCallsState& state, AppContext& ctx, bool on) {
  ctx.options.mcp_enabled = on;
  if (!on) {
    state.server.reset();
    return;
  }
  if (state.server) return;
  const std::string port = std::to_string(ctx.options.mcp_port);
  if (state.token.empty()) {
    Result<std::string> token = mcp_access_token(core::app_dirs::app_data_dir());
    if (!token) {
      ctx.set_status(ctx.locale.getf("status.mcp_listen_failed", {port, token.error().to_string()}));
      return;
    }
    state.token = std::move(*token);
  }
  McpServerConfig config;
  config.port = ctx.options.mcp_port;
  config.token = state.token;
  if (state.tools.list) config.tools = state.tools.list();
  config.version = std::string(core::kVersion);
  config.wake = [] { platform::Window::wake(); };
  Result<McpServer> server = McpServer::listen(std::move(config));
  if (!server) {
    ctx.set_status(ctx.locale.getf("status.mcp_listen_failed", {port, server.error().to_string()}));
    return;
  }
  state.server.emplace(std::move(*server));
  ctx.set_status(ctx.locale.getf("status.mcp_listening", {port}));
}

void label_step(AgentCallsState& state, const core::UndoRedo& undo, std::optional<uint64_t> before,
                const std::string& tool, McpReply& result) {
  // History's undo and redo move existing steps between the lists: nothing of its own to name.
  if (tool == "history") return;
  const size_t n = undo.undo_count();
  auto* items = std::get_if<std::vector<core::json::Value>>(&result);
  if (before && n == 0 && items) {
    items->push_back(text_content(std::string(kClearedNote)));
    return;
  }
  const std::optional<uint64_t> newest = undo.last_id();
  if (n == 0 || !newest || (before && *newest == *before)) return;
  state.mcp_step_labels[*newest] = tool + ": " + first_line(result);
}

}  // namespace quarrend::app::agent

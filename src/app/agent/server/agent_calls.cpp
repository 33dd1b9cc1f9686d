// Agent tool calls between frames: at most one call a frame, a retry every 50 ms for a call that
// must wait, node-undo capture around "nodes_" tools, and the answer of calls that wait for jobs.
#include "app/agent/server/agent_calls.hpp"

#include <imgui.h>

#include <chrono>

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

void step_call(AgentCallsState& state, AppContext& ctx, AppHost& host, NodesUiState& nodes_ui, bool stroke_active,
               const ExecTool& exec, const LabelStep& label) {
  constexpr auto kRetry = std::chrono::milliseconds(50);
  if (!state.call) {
    if (!state.server) return;
    std::optional<McpCall> received = state.server->try_receive();
    if (!received) return;
    state.call = std::move(received);
  }
  if (state.job || stroke_active) {
    host.request_repaint_after(kRetry);
    return;
  }
  McpCall call = std::move(*state.call);
  state.call.reset();
  const std::optional<uint64_t> mark = ctx.undo.last_id();
  const bool node_tool = call.tool.rfind("nodes_", 0) == 0;
  if (node_tool) capture_node_undo(nodes_ui, ctx.node_graph);
  McpOutcome outcome = exec(call.tool, call.args);
  if (node_tool) capture_node_undo(nodes_ui, ctx.node_graph);

  if (const McpDeferred* deferred = std::get_if<McpDeferred>(&outcome)) {
    state.job = McpJobWait{mark, std::move(call.reply), deferred->kind, std::move(call.tool), deferred->notes};
    host.request_repaint();
    return;
  }
  McpReply& answer = std::get<McpReply>(outcome);
  if (const std::string* error = std::get_if<std::string>(&answer); error && *error == kRetryText) {
    state.call = std::move(call);
    host.request_repaint_after(kRetry);
    return;
  }
  label(mark, call.tool, answer);
  if (call.reply) call.reply(std::move(answer));
  host.request_repaint();
}

void job_done(AgentCallsState& state, McpJob kind, McpReply reply, const LabelStep& label) {
  if (!state.job || state.job->kind != kind) return;
  McpJobWait waiting = std::move(*state.job);
  state.job.reset();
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

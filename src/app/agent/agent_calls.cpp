// Agent tool calls between frames: at most one call a frame, a retry every 50 ms for a call that
// must wait, node-undo capture around "nodes_" tools, and the answer of calls that wait for jobs.
#include "app/agent/agent_calls.hpp"

#include <imgui.h>

#include <chrono>

#include "core/platform/app_dirs.hpp"

namespace quarrend::app::agent {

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
    state.job = McpJobWait{mark, std::move(call.reply), deferred->kind, std::move(call.tool)};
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

}  // namespace quarrend::app::agent

// Agent tool calls between frames: at most one call a frame, a retry every 50 ms for a call that
// must wait, node-undo capture around "nodes_" tools, and the answer of calls that wait for jobs.
#include "app/quarrend_app.hpp"

namespace quarrend::app {

core::json::Value text_content(std::string text) {
  core::json::Object item;
  item.insert("type", core::json::Value("text"));
  item.insert("text", core::json::Value(std::move(text)));
  return core::json::Value(std::move(item));
}

McpReply mcp_ok(std::string text) { return std::vector<core::json::Value>{text_content(std::move(text))}; }

void QuarrendApp::step_agent_call(AppHost& host) {
  constexpr auto kRetry = std::chrono::milliseconds(50);
  if (!mcp_call) {
    if (!mcp_server) return;
    std::optional<McpCall> received = mcp_server->try_receive();
    if (!received) return;
    mcp_call = std::move(received);
  }
  if (mcp_job || tools.stroke.active) {
    host.request_repaint_after(kRetry);
    return;
  }
  McpCall call = std::move(*mcp_call);
  mcp_call.reset();
  const std::optional<uint64_t> mark = undo.last_id();
  const bool node_tool = call.tool.rfind("nodes_", 0) == 0;
  if (node_tool) capture_node_undo(nodes_ui, node_graph);
  McpOutcome outcome = exec_mcp_tool ? exec_mcp_tool(*this, call.tool, call.args)
                                     : McpOutcome(McpReply(std::string("Unknown tool: ") + call.tool));
  if (node_tool) capture_node_undo(nodes_ui, node_graph);

  if (const McpDeferred* deferred = std::get_if<McpDeferred>(&outcome)) {
    mcp_job = McpJobWait{mark, std::move(call.reply), deferred->kind, std::move(call.tool)};
    host.request_repaint();
    return;
  }
  McpReply& answer = std::get<McpReply>(outcome);
  if (const std::string* error = std::get_if<std::string>(&answer); error && *error == kRetryText) {
    mcp_call = std::move(call);
    host.request_repaint_after(kRetry);
    return;
  }
  if (label_mcp_step) label_mcp_step(*this, mark, call.tool, answer);
  if (call.reply) call.reply(std::move(answer));
  host.request_repaint();
}

void QuarrendApp::mcp_job_done(McpJob kind, McpReply reply) {
  if (!mcp_job || mcp_job->kind != kind) return;
  McpJobWait waiting = std::move(*mcp_job);
  mcp_job.reset();
  if (waiting.reply) waiting.reply(std::move(reply));
}

}  // namespace quarrend::app

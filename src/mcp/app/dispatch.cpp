// What the dispatcher does around a tool: the labels of the terrain undo steps agent calls made,
// and the answer of a call that waited for its job.
#include <string>

#include "app/quarrend_app.hpp"

namespace quarrend::app {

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

void QuarrendApp::label_mcp_step(std::optional<uint64_t> before, const std::string& tool, McpReply& result) {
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
  agent_calls.mcp_step_labels[*newest] = tool + ": " + first_line(result);
}

void QuarrendApp::mcp_job_done(McpJob kind, McpReply reply) {
  agent::job_done(agent_calls, kind, std::move(reply),
                  [this](std::optional<uint64_t> before, const std::string& tool, McpReply& result) {
                    label_mcp_step(before, tool, result);
                  });
}

}  // namespace quarrend::app

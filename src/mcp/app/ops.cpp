// The agent tool catalogue and the dispatcher that runs a tool by its name.
#include "mcp/app/ops.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>

#include "app/agent/door/door.hpp"
#include "core/platform/english_texts.hpp"

namespace quarrend::mcp {

namespace {

std::vector<ToolRow>& table() {
  static std::vector<ToolRow> rows = [] {
    std::vector<ToolRow> out = tool_rows();
    for ([[maybe_unused]] const ToolRow& row : out) {
      assert(row.name.size() >= kToolNameMin && row.name.size() <= kToolNameMax && "catalogue name out of bounds");
    }
    return out;
  }();
  return rows;
}

ToolRow* find_row(std::string_view name) {
  if (name.size() < kToolNameMin || name.size() > kToolNameMax) return nullptr;
  std::vector<ToolRow>& rows = table();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const ToolRow& row) { return row.name == name; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace

const core::localization::Locale& agent_texts() { return core::localization::builtin_english(); }

app::McpOutcome run_row(const ToolRow& row, const app::AgentDoor& door, const core::json::Value& args) {
  // While a whole-map write holds the map half written, only the calls that read nothing of the
  // terrain run; the others are told to retry, and so wait for the write's end.
  static constexpr std::array<std::string_view, 3> kDuringWrite = {"project_info", "job_status", "job_cancel"};
  if (door.ctx.jobs.map_write && std::find(kDuringWrite.begin(), kDuringWrite.end(), row.name) == kDuringWrite.end()) {
    return app::mcp_busy();
  }
  args::CallScope scope(row.args, args);
  app::McpOutcome out = row.handler(door, args);
  const std::string notes = args::notes_text(scope.notes());
  if (app::McpReply* reply = std::get_if<app::McpReply>(&out)) {
    app::add_notes(*reply, notes);
  } else {
    // A call that waits for its job gets them with the job's reply.
    std::get<app::McpDeferred>(out).notes = notes;
  }
  return out;
}

const std::vector<ToolRow>& catalogue() { return table(); }

const ToolRow* find_tool(std::string_view name) {
  const ToolRow* row = find_row(name);
  return row && row->handler ? row : nullptr;
}

ScopedTool::ScopedTool(std::string name, ToolHandler handler, std::string description, args::ArgSchema schema)
    : name_(std::move(name)) {
  assert(name_.size() >= kToolNameMin && name_.size() <= kToolNameMax && "tool name out of bounds");
  if (ToolRow* row = find_row(name_)) {
    previous_ = *row;
    *row = ToolRow{name_, std::move(handler), std::move(schema), std::move(description)};
    return;
  }
  table().push_back(ToolRow{name_, std::move(handler), std::move(schema), std::move(description)});
}

ScopedTool::~ScopedTool() {
  std::vector<ToolRow>& rows = table();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const ToolRow& row) { return row.name == name_; });
  if (it == rows.end()) return;
  if (previous_) {
    *it = std::move(*previous_);
  } else {
    rows.erase(it);
  }
}

app::AgentToolTable tool_table() {
  app::AgentToolTable out;
  out.run = [](const app::AgentDoor& door, const std::string& tool, const core::json::Value& args) -> app::McpOutcome {
    const ToolRow* row = find_tool(tool);
    if (!row) return app::McpReply(std::string("Unknown tool: ") + tool);
    return run_row(*row, door, args);
  };
  out.list = [] {
    std::vector<app::McpToolInfo> tools;
    for (const ToolRow& row : catalogue()) {
      if (row.handler) tools.push_back(app::McpToolInfo{row.name, row.description, args::schema_json(row.args)});
    }
    return tools;
  };
  return out;
}

}  // namespace quarrend::mcp

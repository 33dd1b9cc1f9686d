// Agent tool calls in tests: a tool run as the dispatcher runs it (the label step included, which
// adds the cleared-history note), its arguments written as JSON text, and readers of the reply.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/quarrend_app.hpp"
#include "core/codec/json_parser.hpp"

namespace quarrend::test {

inline core::json::Value json(std::string_view text) {
  Result<core::json::Value> parsed = core::json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : core::json::Value();
}

inline app::McpReply run_args(app::QuarrendApp& app, const std::string& tool, const core::json::Value& args) {
  const std::optional<uint64_t> before = app.undo.last_id();
  app::McpOutcome outcome = app.exec_mcp_tool(tool, args);
  EXPECT_TRUE(std::holds_alternative<app::McpReply>(outcome)) << tool;
  app::McpReply reply =
      std::holds_alternative<app::McpReply>(outcome) ? std::get<app::McpReply>(outcome) : app::McpReply(std::string());
  app.label_mcp_step(before, tool, reply);
  return reply;
}
inline app::McpReply run(app::QuarrendApp& app, const std::string& tool, std::string_view args = "{}") {
  return run_args(app, tool, json(args));
}

// The error text, or "<success>".
inline std::string error_of(const app::McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}
inline std::string text_at(const app::McpReply& r, size_t i = 0) {
  const auto* items = std::get_if<std::vector<core::json::Value>>(&r);
  if (!items || items->size() <= i) return "<none: " + error_of(r) + ">";
  return items->at(i).as_object().find("text")->as_string();
}
inline core::json::Value json_of(const app::McpReply& r) { return json(text_at(r)); }
inline const core::json::Value& at(const core::json::Value& v, std::string_view key) {
  static const core::json::Value missing;
  const core::json::Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
  return found ? *found : missing;
}

}  // namespace quarrend::test

// Reading what agent tools answer in tests: arguments written as JSON text, a tool run as the
// dispatcher runs it (by the application or by the door fixture), the error or the text of a
// reply, its JSON, and its picture item's bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/kit/shell/mcp_call.hpp"
#include "core/bytes.hpp"
#include "core/codec/json_parser.hpp"
#include "support/base64.hpp"

namespace quarrend::test {

using ReplyItems = std::vector<core::json::Value>;

// Arguments from JSON text; a text that does not parse fails the test.
inline core::json::Value json_args(std::string_view text) {
  Result<core::json::Value> parsed = core::json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : core::json::Value(core::json::Object{});
}

// The whole outcome of a tool as the dispatcher would see it, without its undo bracket. `App` is
// the application (support/app_fixture.hpp) or the door fixture (support/door_fixture.hpp).
template <class App>
app::McpOutcome run_outcome(App& app, const std::string& tool, std::string_view args = "{}") {
  return app.exec_mcp_tool(tool, json_args(args));
}

// A tool that answers at once, run with the dispatcher's labelling step.
template <class App>
app::McpReply run_tool(App& app, const std::string& tool, std::string_view args = "{}") {
  const std::optional<uint64_t> before = app.undo.last_id();
  app::McpOutcome outcome = run_outcome(app, tool, args);
  EXPECT_TRUE(std::holds_alternative<app::McpReply>(outcome)) << tool << " " << args;
  app::McpReply reply =
      std::holds_alternative<app::McpReply>(outcome) ? std::get<app::McpReply>(outcome) : app::McpReply(std::string());
  app.label_mcp_step(before, tool, reply);
  return reply;
}

// The error text, or "<success>".
inline std::string reply_error(const app::McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}
// The text of item i, or a note of what came instead.
inline std::string reply_text(const app::McpReply& r, size_t i = 0) {
  const ReplyItems* items = std::get_if<ReplyItems>(&r);
  if (!items || items->size() <= i) return "<none: " + reply_error(r) + ">";
  const core::json::Value* text = items->at(i).as_object().find("text");
  return text && text->is_string() ? text->as_string() : "<not a text>";
}
inline core::json::Value reply_json(const app::McpReply& r) {
  Result<core::json::Value> parsed = core::json::parse(reply_text(r));
  EXPECT_TRUE(parsed.has_value()) << reply_text(r);
  return parsed ? *parsed : core::json::Value();
}
// A member of an object, null when absent.
inline const core::json::Value& member(const core::json::Value& v, std::string_view key) {
  static const core::json::Value missing;
  const core::json::Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
  return found ? *found : missing;
}

}  // namespace quarrend::test

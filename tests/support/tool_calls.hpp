// Calling agent tools in tests as the dispatcher does, and reading their replies: the argument
// object from a list of members or from JSON text, the run with the step labelling, the error
// text or a text item, that text parsed as JSON, and an object member by key (`member` is
// agent_replies.hpp's).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <utility>
#include <vector>

#include "app/kit/shell/mcp_call.hpp"
#include "core/codec/json_parser.hpp"
#include "support/agent_replies.hpp"

namespace quarrend::test {

inline core::json::Value tool_args(std::vector<std::pair<std::string, core::json::Value>> members) {
  core::json::Object o;
  for (auto& [key, value] : members) o.insert(key, std::move(value));
  return core::json::Value(std::move(o));
}

inline core::json::Value json(std::string_view text) {
  Result<core::json::Value> parsed = core::json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : core::json::Value();
}

// Runs the tool and names the step it made, as the dispatcher does; a deferred answer is the
// error "<deferred>". `App` is the application (support/app_fixture.hpp) or the door fixture
// (support/door_fixture.hpp).
template <class App>
app::McpReply run_tool(App& app, const std::string& tool, const core::json::Value& args = core::json::Value(core::json::Object{})) {
  const std::optional<uint64_t> before = app.undo.last_id();
  app::McpOutcome outcome = app.exec_mcp_tool(tool, args);
  if (!std::holds_alternative<app::McpReply>(outcome)) return app::McpReply(std::string("<deferred>"));
  app::McpReply reply = std::get<app::McpReply>(std::move(outcome));
  app.label_mcp_step(before, tool, reply);
  return reply;
}

template <class App>
app::McpReply run_args(App& app, const std::string& tool, const core::json::Value& args) {
  return run_tool(app, tool, args);
}
// The arguments as JSON text.
template <class App>
app::McpReply run(App& app, const std::string& tool, std::string_view args = "{}") {
  return run_tool(app, tool, json(args));
}

// The error text, or "<success>".
inline std::string error_of(const app::McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}

// The text of item i, or "<none: error>".
inline std::string text_at(const app::McpReply& r, size_t i = 0) {
  const auto* items = std::get_if<std::vector<core::json::Value>>(&r);
  if (!items || items->size() <= i) return "<none: " + error_of(r) + ">";
  return items->at(i).as_object().find("text")->as_string();
}
inline std::string text_of(const app::McpReply& r) { return text_at(r); }

// The reply's text or its error, whichever it is.
inline std::string answer_of(const app::McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : text_of(r);
}

inline core::json::Value json_of(const app::McpReply& r) { return json(text_of(r)); }

inline const core::json::Value& at(const core::json::Value& v, std::string_view key) { return member(v, key); }

}  // namespace quarrend::test

// Readers of a tool call's JSON arguments shared by the file tools (export, import, imports): a
// value of another JSON type than the one asked for counts as missing, so the tool takes its
// default. Plain functions, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/json_value.hpp"

namespace quarrend::mcp::args {

inline const core::json::Value* find(const core::json::Value& args, std::string_view key) {
  return args.is_object() ? args.as_object().find(key) : nullptr;
}

// A JSON integer within the signed 64-bit range (negative ones included).
inline std::optional<int64_t> integer(const core::json::Value& args, std::string_view key) {
  const core::json::Value* v = find(args, key);
  if (!v || !v->is_integer()) return std::nullopt;
  return v->as_i64();
}

inline std::optional<std::string> text(const core::json::Value& args, std::string_view key) {
  const core::json::Value* v = find(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

inline std::optional<bool> flag(const core::json::Value& args, std::string_view key) {
  const core::json::Value* v = find(args, key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->as_bool();
}

// "path" when it is a text that is not empty.
inline std::optional<std::string> path(const core::json::Value& args) {
  std::optional<std::string> p = text(args, "path");
  if (p && p->empty()) return std::nullopt;
  return p;
}

}  // namespace quarrend::mcp::args

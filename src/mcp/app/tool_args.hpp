// The argument readers the tool handlers share: a member of the argument object, and the strict
// readers of integers, texts, flags and paths (anything of another kind counts as missing). The
// lenient number readers are `app::mcp_arg_i64` and `app::mcp_arg_f64`.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/json_value.hpp"

namespace quarrend::mcp::args {

inline const core::json::Value* arg(const core::json::Value& args, std::string_view key) {
  return args.is_object() ? args.as_object().find(key) : nullptr;
}

// A JSON integer within the signed 64-bit range; anything else counts as missing.
inline std::optional<int64_t> int_arg(const core::json::Value& args, std::string_view key) {
  const core::json::Value* v = arg(args, key);
  if (!v || !v->is_integer()) return std::nullopt;
  return v->as_i64();
}

inline std::optional<std::string> string_arg(const core::json::Value& args, std::string_view key) {
  const core::json::Value* v = arg(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

inline std::optional<bool> bool_arg(const core::json::Value& args, std::string_view key) {
  const core::json::Value* v = arg(args, key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->as_bool();
}

// A path counts only when it is a text that is not empty.
inline std::optional<std::string> path_arg(const core::json::Value& args) {
  std::optional<std::string> path = string_arg(args, "path");
  if (path && path->empty()) return std::nullopt;
  return path;
}

}  // namespace quarrend::mcp::args

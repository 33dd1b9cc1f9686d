// What the agent's import tools share: the file a call names and a path's extension. Plain code,
// any thread.
#pragma once

#include <filesystem>
#include <string>

#include "core/codec/json_value.hpp"
#include "core/result.hpp"

namespace quarrend::mcp::imports {

// "path": a text that is not empty ("Missing field 'path'." otherwise) naming an existing regular
// file ("File not found: <path as written>" otherwise).
[[nodiscard]] Result<std::filesystem::path> source_path(const core::json::Value& args);

// The extension without its dot, A to Z lowered; empty when there is none or it is not UTF-8.
std::string extension(const std::filesystem::path& path);

}  // namespace quarrend::mcp::imports

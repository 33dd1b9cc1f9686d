// The tool list's descriptions, built into the program from data/mcp/tools.toml (a TOML table of
// tool name = one-line description); cmake/embedded_data.cmake generates the source defining the
// span below.
#pragma once

#include <span>
#include <string_view>

namespace quarrend::mcp {

struct ToolDescriptionFile {
  std::string_view name;  // "tools.toml"
  std::string_view text;
};

extern const std::span<const ToolDescriptionFile> TOOL_DESCRIPTION_FILES;

}  // namespace quarrend::mcp

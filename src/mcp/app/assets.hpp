// What the agent's library tools share: the rule that keeps every path an agent gives inside its
// library (checked on the text, before anything touches the file system), the word filter of
// library listings, the schematic loader and the id an imported layer will get.
//
// UI thread only; the loader reads the file on the caller's thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/json_value.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/project/project_definitions.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::mcp::assets {

inline constexpr std::string_view kOutside = "Path is outside the library.";

// The relative path itself when every component is a plain name (the empty path, the library
// root, included); "Path is outside the library." for a root, ".", ".." or a path climbing out.
[[nodiscard]] Result<std::filesystem::path> inside_library(std::string_view relative);
// The schematic library folder joined with an inside path; "Schematic library unavailable."
// without a data folder.
[[nodiscard]] Result<std::filesystem::path> library_path(std::string_view relative);

// The "filter" argument's words: lower case, split at every character that is not a letter or a
// digit, empty pieces dropped; none without a text.
std::vector<std::string> filter_words(const core::json::Value& args);
// Every word is the start of some word of the name (split the same way); no words match all.
bool matches_words(std::string_view name, const std::vector<std::string>& words);

// The file read and decoded; "Cannot read: …" or "Cannot read schematic: …" with the whole cause.
[[nodiscard]] Result<core::Schematic> load_schematic(const std::filesystem::path& path);

// The id the layer gets when appended: the list length for materials and biomes, + 1 otherwise.
uint64_t next_layer_id(const core::ProjectDefinitions& project, const core::ExportedLayer& layer);

}  // namespace quarrend::mcp::assets

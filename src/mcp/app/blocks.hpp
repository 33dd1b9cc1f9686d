// What the agent knows of blocks: the search over the enabled block sources' ids (words, a
// namespace, a target colour and filters, one page at a time), the check that every block a layer
// definition names exists, and the two word rules the search filters with (natural blocks, the
// layered variant the material smooth option uses).
//
// Pure functions over the provider's lists; UI thread only where a provider is passed (a provider
// is used by one thread at a time).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/json_value.hpp"
#include "core/color/lab.hpp"
#include "render/block_provider.hpp"

namespace quarrend::mcp::blocks {

// The arguments of a search, read leniently: a missing or mistyped value takes its default.
struct SearchQuery {
  std::vector<std::string> words;  // lower case; each must occur in the lower-cased id
  std::string ns;                  // when not empty: ids beginning with ns + ":" only
  bool full = true;                // only full cubes with a texture and a colour
  bool with_smooth = false;
  bool natural = false;
  std::optional<core::color::Lab> target;
  int64_t page_size = 100;  // 1..500
  int64_t page = 1;         // from 1
};
SearchQuery read_search(const core::json::Value& args);

// The reply object {"blocks", "format", "page", "pages", "total"}. With a target colour the hits
// are ordered by their CIELAB distance to it (stable; blocks without colour last), otherwise by id.
core::json::Value search(const SearchQuery& query, render::BlockProvider& provider);

// Whether the id's words (after the namespace, split at "_") hold a natural word and no excluded
// one ("mossy_stone" is, "stone_bricks" and "oak_planks" are not).
bool is_natural(std::string_view id);
// The first of "<ns>:<name>_layer", "<ns>:<base>_layer" (name without a final "_block") and, for
// "minecraft", "conquest:<name>_layer" and for snow_block "minecraft:snow", present in the sorted
// id list; none for an id without namespace.
std::optional<std::string> smooth_variant(std::string_view id, const std::vector<std::string>& sorted_ids);

}  // namespace quarrend::mcp::blocks

namespace quarrend::mcp::unknown_blocks {

// Collects, in discovery order, the block names of a definition that the sorted id list lacks:
// members "block" and "deepslate_block" holding a text and the texts of a "smooth_blocks" list,
// at any depth, objects visited in key order. A name met twice is listed twice.
void walk(const core::json::Value& value, const std::vector<std::string>& sorted_ids, std::vector<std::string>& unknown);
// One name: known when its id (up to a "[") is listed; an empty id is ignored.
void check(std::string_view name, const std::vector<std::string>& sorted_ids, std::vector<std::string>& unknown);
// The refusal text naming the unknown blocks, or none. An empty id list accepts everything: no
// name can be tested without sources.
std::optional<std::string> refusal(const core::json::Value& definition, const std::vector<std::string>& sorted_ids);

}  // namespace quarrend::mcp::unknown_blocks

// The node catalogue as the editor shows it: the 54 kinds in four categories (Tool, Input,
// Operation, Output), each with the parameters a new node starts with (the kinds' own New-node
// values) and the key of its display name. Menus and the search list use the flat list, whose
// groups are each sorted by the kind's dominant port type; node boxes take their header colour
// from `node_category`.
//
// Pure functions; `node_category` builds its table once, safely from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/nodes/kinds/node_kind.hpp"

namespace quarrend::app::nodes_panel {

struct CatalogueEntry {
  core::NodeKind kind;
  std::string_view name_key;  // "node." and the kind's snake-case name
};

struct NodeCategoryRange {
  size_t start = 0;
  size_t end = 0;  // exclusive
  std::string_view title_key;
};

inline constexpr size_t kNodeCategoryCount = 4;
// A kind found in no category counts as an Operation.
inline constexpr size_t kFallbackCategory = 2;

// The four groups in built order, fresh on every call.
std::array<std::vector<CatalogueEntry>, kNodeCategoryCount> node_groups();
// Index ranges of the categories in `all_node_defaults`.
std::array<NodeCategoryRange, kNodeCategoryCount> node_categories();
// The 54 entries in menu order: each group sorted stably by dominant port type, then joined.
std::vector<CatalogueEntry> all_node_defaults();
// 0 Tool, 1 Input, 2 Operation, 3 Output, by the kind's variant alone.
size_t node_category(const core::NodeKind& kind);

}  // namespace quarrend::app::nodes_panel

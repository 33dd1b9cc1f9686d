// The node search: a query field over the catalogue and the list of matching kinds under their
// category titles, driven by ArrowDown, ArrowUp and Enter or a click. Shown in the Add-node menu
// ("add_menu"), the canvas menu ("ctx_menu") and the suggestion popup ("suggest"); it only returns
// the picked kind, and its caller adds the node.
//
// Each list remembers, in ImGui's state storage under ids made from fixed texts and the list's
// name, the GUI pass it was last drawn in (a list not drawn in the previous pass has just been
// opened: the query is cleared) and its highlight with the query it belongs to. UI thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/keymap/input_frame.hpp"
#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app::nodes_panel {

struct SearchMatch {
  size_t category = 0;
  core::NodeKind kind;
  std::string name;  // as the locale gives it
};

// The catalogue entries whose lower-cased display name contains `query_lower`, in category and
// menu order; an entry whose flag exists and is false is left out.
std::vector<SearchMatch> search_matches(const core::localization::Locale& locale, const std::string& query_lower,
                                        const std::vector<bool>& flags);
// The highlight after this frame's arrow presses: down first, then up, within the matches.
size_t next_highlight(size_t index, bool down, bool up, size_t count);
// The list's dot colour for a kind: relays lavender, the others by their dominant type.
ImU32 search_kind_color(const core::NodeKind& kind);

struct NodeSearch {
  const core::localization::Locale& locale;
  std::string& search_text;
  InputFrame& input;
};

// The query field and the list, `height` points high; the kind picked this frame.
std::optional<core::NodeKind> node_search_panel(NodeSearch& ns, const char* list_name, const std::vector<bool>& flags,
                                                float height);
// The list part: keys, highlight and rows.
std::optional<core::NodeKind> node_search_list(NodeSearch& ns, const char* list_name, const std::string& query,
                                               float height, const std::vector<SearchMatch>& matches,
                                               const std::array<std::string, kNodeCategoryCount>& titles);

}  // namespace quarrend::app::nodes_panel

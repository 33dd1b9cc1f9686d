// The compact editor of a namespaced id ("minecraft:stone"): two text fields, namespace and name,
// each with a suggestion list under it driven by the arrow keys, Enter and the pointer.
//
//   IdCatalogue / SuggestFrom   what the lists suggest, borrowed from the caller for one call
//   BlockThumbs                 a borrowed view of the application's block thumbnail cache
//   known_namespaces            "minecraft" first, then every other namespace in byte order
//   name_candidates             the names of one namespace containing the typed text, list order
//   popup_width / popup_origin  the list's size and place (below the field, above without room)
//   namespaced_id_edit          the widget
//
// The widget keeps nothing between frames but a few entries in the window's ImGui storage, keyed
// by the container's id, the memory name, the field ("ns" or "name") and the caller's salt:
// "ac_popup" (list shown), "ac_popup_sel" (highlighted row), "ac_dismissed" (closed by a press
// outside; stays closed until the field is focused, clicked or edited). The arrow keys are read,
// never consumed. UI thread only, inside a frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/ui_textures.hpp"

namespace quarrend::app::block_widgets {

// The application's block thumbnails: the ids waiting to be rendered and the table of rendered
// ones (an empty entry: the block has no thumbnail). Both are borrowed.
struct BlockThumbs {
  std::deque<std::string>* queue = nullptr;
  std::map<std::string, std::optional<render::UiTexture>>* table = nullptr;

  // The ready texture of an id; none while unknown, queued or without a thumbnail.
  std::optional<ImTextureID> lookup(const std::string& id) const;
  // Queues the id unless the table knows it or it waits already; callers may ask every frame.
  void request(const std::string& id) const;
};

// Where the name suggestions come from.
enum class SuggestFrom : uint8_t { None, Ids, AltIds };

struct IdCatalogue {
  std::span<const std::string> ids;      // every id; the namespaces always come from here
  std::span<const std::string> alt_ids;  // a second list for SuggestFrom::AltIds
  const BlockThumbs* thumbs = nullptr;
};

inline constexpr size_t kMaxSuggestions = 50;
inline constexpr size_t kVisibleSuggestions = 12;

// The two working texts of a value: before and after its first colon, or "minecraft" and the
// whole value when it has none.
struct SplitId {
  std::string ns;
  std::string name;
};
SplitId split_id(std::string_view value);

std::vector<std::string> known_namespaces(std::span<const std::string> ids);

// The rest of every entry that starts with exactly `ns` and ":", kept when its lower-case form
// contains the lower-case `typed` (Unicode rules), in list order, at most `limit`.
std::vector<std::string> name_candidates(std::span<const std::string> list, std::string_view ns, std::string_view typed,
                                         size_t limit = kMaxSuggestions);

// The list's content width in pixels: its widest text in the button style plus the button
// padding, the scroll bar and 8 points (and a 32-point thumbnail with its spacing), 150 to 360
// points.
float popup_width(std::span<const std::string> candidates, bool with_thumbs);

// The top-left corner of a list of `size` for a field at `field`: right under it, or right above
// it when `screen` has no room below.
ImVec2 popup_origin(const ImRect& field, ImVec2 size, const ImRect& screen);

// The storage key of one memory of one field of the editor drawn next in the current container.
ImGuiID id_edit_memory(std::string_view memory, std::string_view part, uint32_t salt);

// Draws the editor on the current line and rewrites `value` (namespace, ":", name) when either
// field was edited or a suggestion taken this frame; true then. Editors of one container need
// distinct salts.
bool namespaced_id_edit(std::string& value, const IdCatalogue& catalogue, SuggestFrom suggest, uint32_t salt);

}  // namespace quarrend::app::block_widgets

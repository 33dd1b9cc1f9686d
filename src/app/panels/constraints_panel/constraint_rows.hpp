// What the Tool constraints tab's row editors work with: the layer entries a picker offers
// (`layer_choices`), the per-frame texts and lists the tab builds before it draws (`FrameValues`),
// the row kinds of the add buttons with the rows they start as, and the rules the editors keep
// (bounds that never cross, the distance steps, the category switch).
//
// Plain functions of the project and the rows; nothing is cached between frames. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/layers/constraints.hpp"
#include "core/layers/layer_ref.hpp"
#include "core/layers/rgb.hpp"
#include "core/platform/localization.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::app::constraints_panel {

// One entry of a layer picker.
struct LayerChoice {
  std::string label;
  uint8_t index = 0;  // of the LayerRef it stands for
  core::Rgb color{};
  friend bool operator==(const LayerChoice&, const LayerChoice&) = default;
};

// The swatch of the none entry and of a target that no longer exists.
inline constexpr core::Rgb kNoLayerColor{60, 60, 60};

// A category's entries for the project, in list order. Materials and biomes: one per definition,
// index from 0. Stack categories: the none entry (index 0) first when `none_label` is given, then
// one per definition, index from 1; annotations are the sixteen fixed colours. Definitions past
// what an 8-bit index can address are left out.
std::vector<LayerChoice> layer_choices(const core::TerrainProject& project, core::LayerCat category,
                                       std::optional<std::string_view> none_label);
// The same without a project (none): only the none entries and the annotations.
std::vector<LayerChoice> layer_choices(const core::TerrainProject* project, core::LayerCat category,
                                       std::optional<std::string_view> none_label);

// The kinds of the add buttons, in button order.
enum class RowKind : uint8_t { Layer, Altitude, Slope, Water, Selection, Near };
inline constexpr std::array<RowKind, 6> kRowKinds = {RowKind::Layer, RowKind::Altitude, RowKind::Slope,
                                                     RowKind::Water, RowKind::Selection, RowKind::Near};
// The kind of a row (its card's title).
RowKind kind_of(const core::brush::ConstraintRow& row);

// One entry of a Near row's layer list.
struct NearChoice {
  core::LayerRef target;
  std::string label;  // "<category label> — <entry label>"
};

// Every text of the tab, looked up once per frame.
struct Strings {
  std::string combine, logic_all, logic_any, empty, category, layer_label, only_on, except_on, yes, no, min, max,
      distance, within, beyond, exclude_target, needs_selection, set_none, set_name, new_set, save_set, save, cancel,
      reload, open_folder;
  std::array<std::string, 6> kinds;  // by RowKind
  std::array<std::string, core::kLayerCatCount> categories;  // by LayerCat
  static Strings from(const core::localization::Locale& locale);
  const std::string& kind(RowKind k) const { return kinds[static_cast<size_t>(k)]; }
  const std::string& category_label(core::LayerCat c) const { return categories[core::index_of(c)]; }
};

// The lists the row editors offer this frame.
struct FrameValues {
  std::array<std::vector<LayerChoice>, core::kLayerCatCount> choices_by_category;  // with none entries
  std::vector<NearChoice> near_choices;  // never empty: the annotations are always there
  // `project` may be none: the lists then hold only what needs no definition.
  static FrameValues build(const core::TerrainProject* project, const Strings& strings, std::string_view none_label);
};

// A new row of that kind with its starting values.
core::brush::ConstraintRow new_row(RowKind kind, const FrameValues& values);

// The editors' rules, applied after each frame's edits: Altitude and Slope keep max >= min
// (a max dragged below min comes back to min, a min dragged above max takes max along).
void keep_bounds_ordered(core::brush::ConstraintRow& row);
// A Layer row switched to another category takes that category's first entry (0 when empty).
void switch_category(core::brush::row::Layer& row, core::LayerCat category, const FrameValues& values);
// The Near row's distance buttons: one step down or up, stopping at 0 and 255.
void step_distance(core::brush::row::Near& row, int step);

// The entry of `choices` with the target's index; none when the target is gone.
const LayerChoice* current_choice(const std::vector<LayerChoice>& choices, uint8_t index);

}  // namespace quarrend::app::constraints_panel

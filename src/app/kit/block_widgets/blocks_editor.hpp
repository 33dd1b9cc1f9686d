// The block content editors of materials and ground covers.
//
//   blocks_editor_impl       a weighted block list: one row per entry (weight and share, block id,
//                            the smoothed-top block, properties and delete buttons), an add row
//   block_properties_editor  the block-state properties of one entry
//   pure parts               shares, the id an added row gets, the smoothed-top block that follows
//                            its block, the number of a fixed numeric property
//
// Both editors change the lists they are given in place and return whether anything changed this
// frame; a click that only asks the caller for something (the property dialog, the palette) is
// not a change. The rows' id editors keep their memory in the container's storage, salted with
// the row index (and the row index plus 1048576 for the smoothed-top block). UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/block_widgets/id_edit.hpp"
#include "core/layers/block.hpp"
#include "core/platform/localization.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::block_widgets {

// The salt of a row's smoothed-top id editor above the row index.
inline constexpr uint32_t kSmoothSalt = 1048576;

// What the list editor shows and where it looks ids up; the texts are the caller's localized ones.
struct BlockListSetup {
  const IdCatalogue* catalogue = nullptr;
  std::string_view title;
  std::string_view add_label;
  std::string_view smooth_tooltip;
  std::string_view props_tooltip;
  std::string_view palette_label;
  bool show_weights = false;
  std::string_view default_id = "minecraft:stone";
  SuggestFrom suggest = SuggestFrom::Ids;
  render::UiTextureStore* textures = nullptr;  // the buttons' icons (none: empty icons)
};

// The total the shares are taken of: the sum of the weights, negative ones counted as 0.
float total_weight(std::span<const core::BlockMix> blocks);
// A row's share of `total` in percent, no decimals, at least three digits: "005%", "100%".
std::string share_text(float weight, float total);
// The id of a row added after `blocks`: the default id's name in the namespace of the last entry
// when `list` is empty or holds it, else the smallest listed id of that namespace, else that name
// in that namespace anyway; the default id itself after an empty list or an id without namespace.
std::string added_block_id(std::span<const core::BlockMix> blocks, std::string_view default_id,
                           std::span<const std::string> list);
// The smoothed-top block after a row's block changed from `before` to `after`: the cover form of
// the new block when `smooth` is empty or was the cover form of the old one, else none (the user
// chose it).
std::optional<std::string> followed_smooth_block(std::string_view before, std::string_view after,
                                                 std::string_view smooth, std::span<const std::string> ids);

bool blocks_editor_impl(std::vector<core::BlockMix>& blocks, std::vector<std::string>* smooth_blocks,
                        const BlockListSetup& setup, std::optional<size_t>& props_request, bool* palette_request);

// The property editor's texts, in the order of its section.
struct BlockPropsTexts {
  std::string name_hint, type_boolean, type_string, type_number, fixed, random, height, value, min, max, add,
      random_bool_hint, height_hint, empty;
};
BlockPropsTexts block_props_texts(const core::localization::Locale& locale);

// The number a fixed numeric property shows: its text without surrounding white space read as a
// signed 64-bit decimal with an optional sign; 0 when empty, malformed or out of range.
int64_t fixed_number(std::string_view text);

bool block_properties_editor(std::vector<core::BlockProperty>& properties, const BlockPropsTexts& texts,
                             bool allow_height, render::UiTextureStore* textures = nullptr);

}  // namespace quarrend::app::block_widgets

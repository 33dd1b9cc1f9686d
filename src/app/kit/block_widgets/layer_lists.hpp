// The editors of the inner lists of layer definitions, drawn into the caller's form:
//
//   feature_batches_editor      the cave generators of a feature layer
//   resource_blocks_editor      the ore entries of a resource layer, each with its altitude profile
//   combined_components_editor  the references of a combined layer
//   disposition_combo           how a block mix is spread (white noise, simplex, layered)
//
// Each edits its value in place and returns whether it changed it this frame. Feature batches and
// ore entries are drawn in frames with an open arrow; whether entry i is open is kept in the
// container's ImGui storage under ("feat_batch_open" / "res_blk_open", i), so after a removal the
// entry moving into a place shows that place's state. Neither list can be emptied from here; the
// references of a combined layer can. Every number is clamped to its range. The texts are the
// caller's localized ones. UI thread only; the caller holds the layer exclusively meanwhile.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kit/block_widgets/id_edit.hpp"
#include "core/layers/block.hpp"
#include "core/layers/combined.hpp"
#include "core/layers/resources.hpp"
#include "core/platform/localization.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::block_widgets {

// ---- texts ----------------------------------------------------------------------------------

struct FeatureTexts {
  std::string kind, noodle, cheese, thickness, frequency, threshold, wavelength, min_y, max_y, seal_surface, seed,
      remove_tooltip, add_batch;
};
FeatureTexts feature_texts(const core::localization::Locale& locale);

struct ResourceTexts {
  std::string deepslate, remove_tooltip, veins_per_chunk, vein_size, air_removal, biome, biome_all,
      altitude_distribution, y, pct, add_point, add_block;
};
ResourceTexts resource_texts(const core::localization::Locale& locale);

struct CombinedTexts {
  std::string empty, add_component, remove_tooltip;
};
CombinedTexts combined_texts(const core::localization::Locale& locale);

struct DispositionTexts {
  std::string label, white_noise, simplex, layered, scale;
};
DispositionTexts disposition_texts(const core::localization::Locale& locale);

// ---- pure parts -----------------------------------------------------------------------------

// The hue of feature batch i in degrees, unreduced: i × 137.50776405003785 + 25 (the golden angle).
double batch_hue_degrees(size_t i);
// The colour of feature batch i: CIE Lab (62, 34 cos h, 34 sin h) in sRGB.
core::Rgb batch_color(size_t i);
// The batch "+ Add cave generator" appends to a list of n: a noodle cave (0.08, 0.5, 0.0125) with
// seed n, levels -60 to 64, sealed at the surface, in the colour of position n.
core::FeatureBatch added_batch(size_t n);
// The kind's own defaults: noodle (0.08, 0.5, 0.0125), cheese (0.42, 1/30).
core::FeatureKind default_noodle();
core::FeatureKind default_cheese();

// How a fraction 0..1 shows as a percentage: one decimal, five characters, " %" ("025.0 %").
inline constexpr const char* kPercentFormat = "%05.1f %%";
std::string percent_text(float fraction);

// The height of a point "+ point" appends: 16 above the last one, 0 for an empty profile, within
// the project's bounds.
int16_t added_point_y(std::span<const core::AltitudePoint> profile, int16_t min_height, int16_t max_height);

// The storage key of entry `index`'s open state under `memory` in the current container.
ImGuiID entry_open_key(std::string_view memory, size_t index);

// ---- editors --------------------------------------------------------------------------------

bool feature_batches_editor(std::vector<core::FeatureBatch>& batches, int16_t min_height, int16_t max_height,
                            const FeatureTexts& texts, std::optional<size_t>& hovered,
                            render::UiTextureStore* textures = nullptr);

// A biome the ore entries may be limited to: its id and its display name.
struct BiomeChoice {
  std::string id;
  std::string name;
};

struct ResourceListSetup {
  std::span<const BiomeChoice> biomes;
  int16_t min_height = -64;
  int16_t max_height = 319;
  const IdCatalogue* catalogue = nullptr;
  render::UiTextureStore* textures = nullptr;
};

// The closed text of an ore entry's biome combo: `all` for no biome, else the name of the first
// choice with that id, else the id itself (a biome the project does not define).
std::string biome_label(std::string_view biome, std::span<const BiomeChoice> biomes, std::string_view all);

bool resource_blocks_editor(std::vector<core::ResourceBlock>& blocks, const ResourceListSetup& setup,
                            const ResourceTexts& texts, std::optional<size_t>& hovered);

// A layer the combined layer may reference, with the label it is listed under.
struct CombinedCandidate {
  core::CombinedRef ref;
  std::string label;
};

bool combined_components_editor(std::vector<core::CombinedRef>& components,
                                std::span<const CombinedCandidate> candidates, const CombinedTexts& texts,
                                render::UiTextureStore* textures = nullptr);

bool disposition_combo(core::Disposition& disposition, const DispositionTexts& texts);

}  // namespace quarrend::app::block_widgets

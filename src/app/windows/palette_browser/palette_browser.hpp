// The palette composer ("Compose palette"): a grid of every block the active block sources know,
// from which the user builds the weighted block list of one material or ground cover, the very
// layer a layer editor shows. A left click adds a block, a right click removes it.
//
//   PaletteBrowser          the open composer (one at most, held by the application)
//   open                    a fresh composer for an editor's kind and place
//   PaletteBrowser::sync    the owner map (block → the source supplying it) and the source toggles,
//                           rebuilt only when the block-source generation moves
//   PaletteBrowser::rebuild the grid: the target's own blocks first, in palette order, then every
//                           other block passing the toggles, "Only full blocks" and the search
//   picked_blocks           the target's blocks as read this frame
//   add_block / remove_block the clicks' edits of the target, with the unsaved or modified mark
//   ComposerDeps / draw     one frame of the window (palette_window.cpp)
//
// The rows are rebuilt only when their `RowsKey` changes, so an idle frame costs a key compare.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/panels/layers_editors/editor_deps.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/views/object_previews/block_thumbs.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/layers/materials.hpp"
#include "render/block_provider.hpp"

namespace quarrend::app::palette_browser {

enum class PaletteKind : uint8_t { Material, GroundCover };
// Where the edited layer is: the project's list of the kind at an index, or the layers-library
// entry open for editing.
using PalettePlace = LayerEditTarget;

struct SourceFilter {
  std::string id;  // "vanilla" for the built-in base source
  std::string label;
  bool enabled = true;
  friend bool operator==(const SourceFilter&, const SourceFilter&) = default;
};

// The inputs the rows were built from.
struct RowsKey {
  std::string search;
  std::vector<uint8_t> enabled;
  std::vector<std::string> picked;
  uint64_t generation = 0;
  bool full_only = false;
  friend bool operator==(const RowsKey&, const RowsKey&) = default;
};

struct PaletteBrowser {
  PaletteKind kind = PaletteKind::Material;
  PalettePlace place = edit_target::Project{0};
  std::string search;
  bool full_only = true;
  std::vector<SourceFilter> filters;
  std::vector<std::string> rows;
  std::optional<RowsKey> rows_key;
  std::map<std::string, std::string> owner;
  uint64_t generation = 0;
  bool scroll_to_top = true;

  // Brings the owner map and the toggles up to date with the block sources; `vanilla_label`
  // captions the base source's toggle.
  void sync(std::string_view vanilla_label);
  // The rows from every known id (ascending), the full-block ids and the target's blocks.
  void rebuild(std::span<const std::string> all_ids, const std::set<std::string, std::less<>>& full_ids,
               std::span<const std::string> picked);
  // The key of this frame's inputs.
  RowsKey key(std::vector<std::string> picked) const;
};

// A composer in its opening state: "Only full blocks" on for a material, off for a ground cover.
PaletteBrowser open(PaletteKind kind, PalettePlace place);

// ---- the target ---------------------------------------------------------------------------------

// What the composer reads and edits besides its own state.
struct TargetAccess {
  AppContext& ctx;
  layers_editors::LibraryEntry library;
};

// The `block` of every entry of the target's list; empty when the target cannot be read.
std::vector<std::string> picked_blocks(const TargetAccess& access, PaletteKind kind, const PalettePlace& place);
// Appends the block (weight 1, no properties); a material's smoothing list follows with the thin
// form `thin` last. False when the target cannot be written (a job shares the project, the index
// or the library entry is gone).
bool add_block(TargetAccess& access, PaletteKind kind, const PalettePlace& place, const std::string& id,
               const std::string& thin);
// Takes out the first entry of the block (and a material's smoothing entry at its index); false
// when nothing changed: no such entry, the last entry of the list, or a target that cannot be
// written.
bool remove_block(TargetAccess& access, PaletteKind kind, const PalettePlace& place, const std::string& id);

// ---- the window ---------------------------------------------------------------------------------

struct ComposerDeps {
  TargetAccess access;
  const LayerEditors& editors;
  render::BlockProvider& provider;
  object_previews::BlockThumbs& thumbs;
};

// Whether the composer still belongs to an open editor of its kind and place.
bool belongs_to_editor(const PaletteBrowser& browser, const LayerEditors& editors);

// One frame: closes the composer whose editor went, draws the window, applies the frame's add and
// remove. Nothing without a composer.
void draw(std::optional<PaletteBrowser>& browser, ComposerDeps& deps);

}  // namespace quarrend::app::palette_browser

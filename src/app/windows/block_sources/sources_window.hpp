// The "Block and texture sources" window and the one step that applies a new source stack.
//
// The window lists the stack (top = highest priority) with each source's manifest, read afresh
// every frame, and the built-in base source last; its rows enable, reorder and remove sources,
// its two buttons start the imports. At most one row action is taken per frame, the last one
// clicked. Every change goes through `refresh_block_appearance`, which writes the stack, saves it
// into the options and makes whatever shows block looks build them again; caches that compare the
// block-source generation (the palette composer, the block thumbnails) follow by themselves.
//
//   SourcesAction             what a row asked for
//   apply_action              the stack after an action (pure)
//   draw_window               one frame of the window: the buttons pressed and the row action
//   refresh_block_appearance  the common step after any change of the stack
//   step_window               the dialog host's step: draw, start imports, apply, refresh
//
// UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "core/options/block_source_ref.hpp"
#include "io/block_sources/block_sources.hpp"
#include "render/block_provider.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::block_sources {

namespace sources_action {
struct SetEnabled {
  size_t row = 0;
  bool enabled = false;
  friend bool operator==(const SetEnabled&, const SetEnabled&) = default;
};
struct MoveUp {
  size_t row = 0;
  friend bool operator==(const MoveUp&, const MoveUp&) = default;
};
struct MoveDown {
  size_t row = 0;
  friend bool operator==(const MoveDown&, const MoveDown&) = default;
};
struct Remove {
  size_t row = 0;
  friend bool operator==(const Remove&, const Remove&) = default;
};
}  // namespace sources_action

using SourcesAction =
    std::variant<sources_action::SetEnabled, sources_action::MoveUp, sources_action::MoveDown, sources_action::Remove>;

// A row of the window: the stack entry and its manifest (none when unreadable).
using SourceRow = std::pair<core::SourceRef, std::optional<io::block_sources::SourceManifest>>;

// What one frame of the window asked for.
struct SourcesFrame {
  bool import_jar = false;
  bool import_pack = false;
  std::optional<SourcesAction> action;
};

// The rows' entries after the action. A row index past the list, a move past either end, leaves
// the list as it was. `removed` receives the id a Remove took out.
std::vector<core::SourceRef> apply_action(std::vector<core::SourceRef> refs, const SourcesAction& action,
                                          std::optional<std::string>* removed = nullptr);

// Draws the window over `rows` in stack order; its close button clears `open`.
SourcesFrame draw_window(const core::localization::Locale& locale, const std::vector<SourceRow>& rows, bool& open);

// Writes `refs` as the stack, saves it into the options, resets the renderer's block-texture and
// billboard signatures with the whole map dirty, and empties the provider's caches.
void refresh_block_appearance(AppContext& ctx, render::TerrainRenderer& renderer, render::BlockProvider& provider,
                              std::vector<core::SourceRef> refs);

// What the window's step calls beyond the context.
struct SourcesWindowDeps {
  std::function<void()> pick_jar;
  std::function<void()> pick_pack;
  std::function<void(std::vector<core::SourceRef>)> refresh;
};

// One frame while the window is open: draws it, starts a picked import, applies the row action.
void step_window(AppContext& ctx, bool& open, const SourcesWindowDeps& deps);

}  // namespace quarrend::app::block_sources

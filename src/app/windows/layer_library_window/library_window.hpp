// The "Layers Library" window: a toolbar (folder, search, reload, import, clear), category chips,
// breadcrumbs, then folder and layer tiles in the list pane and the loaded layer's preview beside
// it. While the body is drawn, widgets only record the frame's requests (`LibFrame`); they are
// applied after the window in a fixed order (`apply_requests`), then the confirmations show.
//
// Drags carry library paths as an ImGui payload of type "QRN_LIBPATHS": the absolute paths,
// each followed by a NUL byte.
//
// UI thread only, inside a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/keymap/input_frame.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/views/layer_preview/layer_preview.hpp"
#include "app/views/layer_preview/orbit_preview.hpp"
#include "app/views/layer_preview/preview_gpu.hpp"
#include "app/panels/layers_panel/state.hpp"
#include "app/kit/shell/app_host.hpp"
#include "core/layers/objects.hpp"
#include "core/project/terrain_project.hpp"
#include "render/render_state.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::layer_library_window {

inline constexpr const char* kPathsPayload = "QRN_LIBPATHS";

// One frame's requests; each at most once (a later widget overwrites an earlier one).
struct LibFrame {
  std::optional<uint8_t> toggle_cat, isolate_cat;
  std::optional<size_t> ctrl_click, click, edit, add, del;
  std::optional<std::vector<std::filesystem::path>> delete_paths;
  std::optional<std::pair<std::vector<std::filesystem::path>, std::filesystem::path>> move;
  std::optional<std::filesystem::path> go_to;
  std::optional<bool> history_forward;
  bool reload = false, import = false, clear = false, create_folder = false, cancel_rename = false;
  std::optional<std::pair<std::filesystem::path, std::string>> start_rename, commit_rename;
  bool closed = false;  // the close button cleared `open` this frame
  int thumb_budget = 1;
};

// What the window draws with besides the library's own operations; each hook may be unset.
struct WindowHooks {
  render::UiTextureStore* textures = nullptr;
  InputFrame* input = nullptr;
  const Keymap* keymap = nullptr;
  // A block's tile picture.
  std::function<std::optional<TileTexture>(std::string_view block)> tile_texture{};
  // A schematic thumbnail for an object layer file (none: no renderer); cached by the window.
  std::function<std::optional<render::UiTexture>(const core::ExportedLayer& layer, const std::filesystem::path& path)>
      render_thumbnail{};
  // Whether a GPU render state exists; without one every preview is the no-preview text.
  bool gpu = false;
  // The loaded layer's 3D scene in the library's layer-editor preview, from its builder (unset
  // while there is no such preview: the pane then stays empty).
  std::function<void(const OpenLibLayer& layer, const layer_preview::SceneBuilder& builder)> draw_scene{};
  // The orbit view of an object layer's schematic in the given square size (unset: no renderer).
  std::function<void(const core::Schematic& schematic, float size)> draw_orbit{};
  // The trunk variant of an entry the orbit view shows now (unset: the entry's own schematic).
  std::function<std::optional<preview_widget::TrunkVariant>(const core::SchematicEntry& entry)> trunk_variant{};
  std::function<void()> request_repaint{};
};

// The cached thumbnail of an object layer file, or one made within the frame's budget.
std::optional<render::UiTexture> object_thumbnail(LayerLibraryState& lib, const WindowHooks& hooks,
                                                  const std::filesystem::path& path, int& budget);

void draw_layer_library_window(const LibraryDeps& d, const WindowHooks& hooks);

// The loaded layer's 3D scene, made from a copy of it: material, ground cover, resource and
// feature layers (the last two over the project's height range); none for the other kinds, and
// for resources and features without a project.
std::optional<layer_preview::SceneBuilder> scene_builder(const core::TerrainProject* project,
                                                         const core::ExportedLayer& layer);

// What the application lends the window each frame; each may be none.
struct WindowSources {
  render::UiTextureStore* textures = nullptr;
  render::RenderState* render_state = nullptr;  // none: no GPU, so no previews or thumbnails
  // The library's 3D layer preview (none: no layer-editor preview, the pane stays empty).
  layer_preview::LayerEditorPreview* scene_preview = nullptr;
  layer_preview::PreviewGpu* orbit_gpu = nullptr;  // the schematic preview renderer
  std::function<std::optional<TileTexture>(std::string_view block)> tile_texture{};
};

// The frame's hooks from what the application lends.
WindowHooks window_hooks(const LibraryDeps& d, AppHost& host, const WindowSources& sources);
// The window with its confirmations, then the first queued name clash: the dialog host's two
// library steps. Nothing is drawn while all of them are closed.
void draw_layer_library_windows(const LibraryDeps& d, AppHost& host, const WindowSources& sources);
// Applies a frame's requests in their order (the confirmations excepted).
void apply_requests(const LibraryDeps& d, LibFrame& frame);
void draw_layer_library_delete_confirm(const LibraryDeps& d);
void draw_layer_library_clear_confirm(const LibraryDeps& d);
// The first queued name clash, asked in its own window.
void draw_lib_name_clash_dialog(const LibraryDeps& d);

}  // namespace quarrend::app::layer_library_window

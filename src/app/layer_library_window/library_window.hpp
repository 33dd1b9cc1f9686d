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

#include "app/layer_library_window/library_ops.hpp"
#include "app/layers_panel/state.hpp"
#include "app/keymap/input_frame.hpp"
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
  // The loaded layer's 3D scene in the layer-editor preview (unset while there is no such
  // preview: the pane then stays empty).
  std::function<void(const OpenLibLayer& layer, float width, float height)> draw_scene{};
  std::function<void()> request_repaint{};
};

// The cached thumbnail of an object layer file, or one made within the frame's budget.
std::optional<render::UiTexture> object_thumbnail(LayerLibraryState& lib, const WindowHooks& hooks,
                                                  const std::filesystem::path& path, int& budget);

void draw_layer_library_window(LibraryDeps& d, const WindowHooks& hooks);
// Applies a frame's requests in their order (the confirmations excepted).
void apply_requests(LibraryDeps& d, LibFrame& frame);
void draw_layer_library_delete_confirm(LibraryDeps& d);
void draw_layer_library_clear_confirm(LibraryDeps& d);
// The first queued name clash, asked in its own window.
void draw_lib_name_clash_dialog(LibraryDeps& d);

}  // namespace quarrend::app::layer_library_window

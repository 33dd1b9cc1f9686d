// The layers library's place in the application: what its operations and its window reach, and
// the forwarders the menu bar, the layers panel, the layer editors and the dialog host call.
#include "app/windows/layer_library_window/library_window.hpp"
#include "app/panels/layers_panel/tab/tile_grid.hpp"
#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"

namespace quarrend::app {

namespace llw = layer_library_window;

llw::LibraryDeps root::library_deps(QuarrendApp& app) {
  return {app, app.layer_library, app.dialogs.layer_editors, app.renderer};
}

void root::draw_layer_library(QuarrendApp& app, AppHost& host) {
  llw::WindowSources sources;
  sources.textures = app.ui_textures;
  sources.render_state = app.render_state ? &*app.render_state : nullptr;
  sources.scene_preview = app.layer_previews.library ? &*app.layer_previews.library : nullptr;
  sources.orbit_gpu = app.schematic_preview.get();
  // The Layers tab's tile pictures, so both windows share one picture per block.
  sources.tile_texture = [&app](std::string_view block) {
    layers_panel::LayersTab tab = layers_tab(app);
    return layers_panel::tile_texture(tab, block);
  };
  llw::draw_layer_library_windows(library_deps(app), host, sources);
}

void QuarrendApp::open_layer_library(std::optional<uint8_t> tag) { llw::open_layer_library(root::library_deps(*this), tag); }

void QuarrendApp::save_layer_to_library(const ActiveLayer& layer) {
  llw::save_layer_to_library(root::library_deps(*this), layer);
}

void QuarrendApp::flush_library_layer() { llw::flush_library_layer(root::library_deps(*this)); }

}  // namespace quarrend::app

// The layers library window's entry points on the application object: what the window reaches
// (the context, the editors' requests, the renderer, the tile pictures and thumbnails) and the
// forwarders the menu bar, the layers panel, the layer editors and the dialog host call.
#include <variant>

#include "app/layer_library_window/library_model.hpp"
#include "app/layer_library_window/library_ops.hpp"
#include "app/layer_library_window/library_window.hpp"
#include "app/layers_panel/tab/tab_context.hpp"
#include "app/layers_panel/tab/tile_grid.hpp"
#include "app/quarrend_app.hpp"
#include "render/block_provider.hpp"

namespace quarrend::app {

namespace llw = layer_library_window;

llw::LibraryDeps QuarrendApp::library_deps() {
  llw::LibraryDeps d{*this, layer_library, dialogs.layer_editors, renderer};
  return d;
}

void QuarrendApp::open_layer_library(std::optional<uint8_t> tag) {
  llw::LibraryDeps d = library_deps();
  llw::open_layer_library(d, tag);
}

void QuarrendApp::save_layer_to_library(const ActiveLayer& layer) {
  llw::LibraryDeps d = library_deps();
  llw::save_layer_to_library(d, layer);
}

void QuarrendApp::flush_library_layer() {
  llw::LibraryDeps d = library_deps();
  llw::flush_library_layer(d);
}

void QuarrendApp::select_library_layer(size_t index) {
  llw::LibraryDeps d = library_deps();
  llw::select_library_layer(d, index);
}

void QuarrendApp::refresh_layer_library() { llw::refresh_layer_library(layer_library); }

void QuarrendApp::draw_layer_library_window(AppHost& host) {
  if (!layer_library.open && layer_library.pending_delete.empty() && !layer_library.clear_pending) return;
  llw::LibraryDeps d = library_deps();
  llw::WindowHooks hooks;
  hooks.textures = ui_textures;
  hooks.gpu = render_state.has_value();
  hooks.input = &host.input();
  hooks.keymap = &keymap;
  hooks.request_repaint = [&host] { host.request_repaint(); };
  hooks.tile_texture = [this](std::string_view block) -> std::optional<TileTexture> {
    layers_panel::LayersTab tab{*this,
                                layers_panel,
                                tools,
                                dialogs.layer_editors,
                                dialogs.pending_layer_delete,
                                dialogs.pending_layer_clear,
                                dialogs.layer_export};
    tab.textures = ui_textures;
    tab.renderer = &renderer;
    tab.sources.block_cell = [this](std::string_view b) { return renderer.block_provider()->cell_for_block(b); };
    tab.sources.generation = [] { return render::DiskBlockProvider::generation(); };
    return layers_panel::tile_texture(tab, block);
  };
  if (render_state && ui_textures) {
    hooks.render_thumbnail = [this](const core::ExportedLayer& layer,
                                    const std::filesystem::path& path) -> std::optional<render::UiTexture> {
      const auto* objects = std::get_if<core::ObjectLayer>(&layer.kind);
      if (!objects) return std::nullopt;
      for (const core::SchematicEntry& e : objects->schematics) {
        if (!e.schematic) continue;
        const std::optional<render::Thumbnail> shot = layers_panel::render_schematic_thumbnail(*render_state, *e.schematic);
        if (!shot) return std::nullopt;
        Result<render::UiTexture> tex = ui_textures->set("layerlib:" + path.string(), shot->width, shot->height,
                                                         shot->rgba, render::TextureFilter::Linear);
        if (!tex) return std::nullopt;
        return *tex;
      }
      return std::nullopt;
    };
  }
  llw::draw_layer_library_window(d, hooks);
}

void QuarrendApp::draw_lib_name_clash_dialog() {
  llw::LibraryDeps d = library_deps();
  llw::draw_lib_name_clash_dialog(d);
}

}  // namespace quarrend::app

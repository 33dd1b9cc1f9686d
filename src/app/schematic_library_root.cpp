// The schematics library's place in the application: what its operations and its window reach,
// and the forwarders the menu bar, the commands, the tools and the dialog host call.
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"
#include "app/windows/schematic_library/model.hpp"
#include "app/windows/schematic_library/window.hpp"
#include "app/map_tools/tools/state.hpp"

namespace quarrend::app {

namespace sl = schematic_library;

sl::LibraryDeps root::schem_library_deps(QuarrendApp& app) {
  sl::LibraryDeps d{app, app.schematic_library, app.tools.library_for_placing};
  d.textures = app.ui_textures;
  d.gpu = sl::ThumbGpu{app.render_state ? &*app.render_state : nullptr,
                       app.previews.snapshot ? &*app.previews.snapshot : nullptr};
  d.library_layer = layer_library_window::edit_entry(app.layer_library);
  d.choose_for_placing = [&app](uint64_t index) {
    app.tools.place_schematic = index;
    app.tools.tool = Tool::PlaceObject;
    app.cancel_float();
  };
  d.open_model_import = [&app] { app.open_model_import(); };
  d.open_image_import = [&app](const std::filesystem::path& folder) { app.open_image_import(folder); };
  d.request_repaint = [&app] {
    if (app.frame_host) app.frame_host->request_repaint();
  };
  return d;
}

void root::draw_schematic_library(QuarrendApp& app, AppHost& host) {
  sl::WindowHooks hooks;
  hooks.input = &host.input();
  hooks.keymap = &app.keymap;
  // The second stand-alone orbit renderer: the object editor draws with the first in the same frame.
  hooks.preview = app.previews.objects[1].get();
  sl::draw_library_window(schem_library_deps(app), hooks);
}

void QuarrendApp::open_library(std::optional<sl::LibraryTarget> target) {
  sl::open_library(schematic_library, tools.library_for_placing, std::move(target), ui_textures);
}
void QuarrendApp::refresh_library() { sl::refresh_library(schematic_library, ui_textures); }
void QuarrendApp::library_navigate(std::filesystem::path folder) {
  sl::library_navigate(schematic_library, std::move(folder), ui_textures);
}
void QuarrendApp::import_schematics_to_library() { sl::import_schematics_to_library(root::schem_library_deps(*this)); }

}  // namespace quarrend::app

// The model and picture import window's place in the application: the renderers and library
// operations it reaches, and the forwarders the menu, the command, the library and the dialog host
// call.
#include "app/windows/model_import/ops.hpp"
#include "app/windows/model_import/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/windows/schematic_library/thumbnails.hpp"

namespace quarrend::app {

namespace mi = model_import;

namespace {

mi::OpenDeps open_deps(QuarrendApp& app) {
  mi::OpenDeps d{app, app.model_import,
                 app.frame_host ? app.frame_host->clock().now() : std::chrono::steady_clock::now()};
  if (app.render_state && app.previews.mesh) {
    d.show_mesh = [&app](const io::models::Mesh& mesh) { app.previews.mesh->set_mesh(app.render_state->device, mesh); };
  }
  return d;
}

}  // namespace

void QuarrendApp::open_model_import() {
  // The library window's folder receives the model while that window is open.
  mi::open_model(open_deps(*this), schematic_library.open ? schematic_library.dir : std::filesystem::path{});
}

void QuarrendApp::open_image_import(const std::filesystem::path& folder) { mi::open_image(open_deps(*this), folder); }

void QuarrendApp::draw_model_import_window(AppHost& host) {
  if (!model_import) return;
  const mi::WindowDeps window{*this,
                              host,
                              ui_textures,
                              render_state ? &*render_state : nullptr,
                              previews.mesh ? &*previews.mesh : nullptr,
                              previews.objects[2] ? &previews.objects[2]->preview() : nullptr,
                              &retired_textures};
  const schematic_library::ThumbGpu gpu{render_state ? &*render_state : nullptr,
                                        previews.snapshot ? &*previews.snapshot : nullptr};
  mi::ImportDeps import{*this, schematic_library};
  import.thumbnail = [gpu](const core::Schematic& s) { return schematic_library::render_schem_thumbnail_png(gpu, s); };
  import.refresh_library = [this] { refresh_library(); };
  import.library_navigate = [this](std::filesystem::path folder) { library_navigate(std::move(folder)); };
  mi::step_window(model_import, window, import);
}

}  // namespace quarrend::app

// The window's hooks from what the application lends it: block tile pictures, object thumbnails
// on the GPU render state, the 3D scene in the library's layer-editor preview and the object
// orbit view with the object editor's camera.
#include <algorithm>
#include <variant>

#include "app/windows/layer_library_window/library_window.hpp"
#include "app/panels/layers_panel/tab/tile_grid.hpp"
#include "core/preview/scene_builders.hpp"

namespace quarrend::app::layer_library_window {

std::optional<layer_preview::SceneBuilder> scene_builder(const core::TerrainProject* project,
                                                         const core::ExportedLayer& layer) {
  if (const auto* m = std::get_if<core::Material>(&layer.kind)) {
    return layer_preview::SceneBuilder{[copy = *m] { return core::preview::material_scene(copy); }};
  }
  if (const auto* c = std::get_if<core::GroundCover>(&layer.kind)) {
    return layer_preview::SceneBuilder{[blocks = c->blocks, distribution = c->distribution, offset = c->offset,
                                        thickness = c->thickness, placement = std::clamp(c->placement, 0.0f, 1.0f)] {
      return core::preview::cover_scene(blocks, distribution, offset, thickness, placement);
    }};
  }
  // Resources and features are shown over the project's height range; without a project, or
  // with a range the builders cannot take, there is no scene.
  if (!project || project->min_height >= project->max_height) return std::nullopt;
  const int32_t lo = project->min_height, hi = project->max_height;
  if (const auto* r = std::get_if<core::ResourceLayer>(&layer.kind)) {
    return layer_preview::SceneBuilder{
        [blocks = r->blocks, lo, hi] { return core::preview::resource_scene(blocks, {}, lo, hi, hi); }};
  }
  if (const auto* f = std::get_if<core::FeatureLayer>(&layer.kind)) {
    return layer_preview::SceneBuilder{[copy = *f, lo, hi] { return core::preview::feature_scene(copy, {}, lo, hi); }};
  }
  return std::nullopt;
}

WindowHooks window_hooks(const LibraryDeps& d, AppHost& host, const WindowSources& sources) {
  WindowHooks hooks;
  hooks.textures = sources.textures;
  hooks.gpu = sources.render_state != nullptr;
  hooks.input = &host.input();
  hooks.keymap = &d.ctx.keymap;
  hooks.request_repaint = [&host] { host.request_repaint(); };
  hooks.tile_texture = sources.tile_texture;
  if (sources.render_state && sources.textures) {
    render::RenderState& state = *sources.render_state;
    render::UiTextureStore& store = *sources.textures;
    hooks.render_thumbnail = [&state, &store](const core::ExportedLayer& layer,
                                              const std::filesystem::path& path) -> std::optional<render::UiTexture> {
      const auto* objects = std::get_if<core::ObjectLayer>(&layer.kind);
      if (!objects) return std::nullopt;
      for (const core::SchematicEntry& e : objects->schematics) {
        if (!e.schematic) continue;
        const std::optional<render::Thumbnail> shot = layers_panel::render_schematic_thumbnail(state, *e.schematic);
        if (!shot) return std::nullopt;
        Result<render::UiTexture> tex =
            store.set("layerlib:" + path.string(), shot->width, shot->height, shot->rgba, render::TextureFilter::Linear);
        if (!tex) return std::nullopt;
        return *tex;
      }
      return std::nullopt;
    };
  }
  if (layer_preview::LayerEditorPreview* preview = sources.scene_preview) {
    const AppContext& ctx = d.ctx;
    LayerLibraryState& lib = d.lib;
    hooks.draw_scene = [&ctx, &host, &lib, preview](const OpenLibLayer& open,
                                                    const layer_preview::SceneBuilder& builder) {
      // Library files have no project identity: the camera is framed anew for every other file.
      if (lib.scene_for != open.path) {
        preview->camera_for.reset();
        lib.scene_for = open.path;
      }
      layer_preview::draw_layer_preview_3d(ctx.keymap, host.input(), *preview, active::NoLayer{},
                                           layer_preview::layer_preview_key(open.layer), builder);
    };
  }
  hooks.trunk_variant = [&host](const core::SchematicEntry& entry) { return preview_widget::trunk_cycle(host, entry); };
  if (sources.orbit_gpu) {
    const AppContext& ctx = d.ctx;
    LayerEditors& e = d.editors;
    layer_preview::PreviewGpu* gpu = sources.orbit_gpu;
    hooks.draw_orbit = [&ctx, &host, &e, gpu](const core::Schematic& schematic, float size) {
      preview_widget::draw_orbit_preview(ctx.keymap, host.input(), gpu, schematic, size,
                                         {e.orbit_yaw, e.orbit_pitch, e.orbit_distance, e.orbit_pan}, false);
    };
  }
  return hooks;
}

void draw_layer_library_windows(const LibraryDeps& d, AppHost& host, const WindowSources& sources) {
  const LayerLibraryState& lib = d.lib;
  if (lib.open || !lib.pending_delete.empty() || lib.clear_pending) {
    draw_layer_library_window(d, window_hooks(d, host, sources));
  }
  if (!lib.name_clashes.empty()) draw_lib_name_clash_dialog(d);
}

}  // namespace quarrend::app::layer_library_window

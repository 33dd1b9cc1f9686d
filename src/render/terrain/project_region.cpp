// The offscreen project map of a rectangle, tile by tile; the whole map is the rectangle that covers it.
#include "render/terrain/project_region.hpp"

#include <string>

#include "render/terrain/terrain_gpu.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

// The visibility of the map: every layer of every group, biomes instead of materials on request.
LayerVisibility map_visibility(const ProjectMapOptions& options) {
  LayerVisibility v;
  v.liquids = {true, true};
  v.show_kinds.fill(true);
  v.show_kinds[core::index_of(core::LayerKind::Annotation)] = options.annotations;
  v.show_materials = !options.biomes;
  v.show_biomes = options.biomes;
  return v;
}

}  // namespace

Result<core::image::Rgb8Image> render_project_map(const core::TerrainProject& project, const ProjectMapOptions& options,
                                                  const InstanceFactory& make_instance, uint64_t max_bytes) {
  return render_project_region(project, options, 0, 0, project.width, project.depth, make_instance, max_bytes);
}

Result<core::image::Rgb8Image> render_project_region(const core::TerrainProject& project,
                                                     const ProjectMapOptions& options, uint64_t x0, uint64_t z0,
                                                     uint64_t width, uint64_t depth,
                                                     const InstanceFactory& make_instance, uint64_t max_bytes) {
  if (project.width == 0 || project.depth == 0) return Error::other("le projet est vide");
  if (width == 0 || depth == 0 || x0 >= project.width || z0 >= project.depth || width > project.width - x0 ||
      depth > project.depth - z0) {
    return Error::other("rectangle " + std::to_string(width) + "x" + std::to_string(depth) + " en " +
                        std::to_string(x0) + "," + std::to_string(z0) + " hors de la carte de " +
                        std::to_string(project.width) + "x" + std::to_string(project.depth));
  }
  if (width > UINT32_MAX || depth > UINT32_MAX || width * depth > max_bytes / 3) {
    return Error::other("carte de " + std::to_string(width) + "x" + std::to_string(depth) + " : l'image demande " +
                        std::to_string(width * depth * 3) + " octets, au-dela des " + std::to_string(max_bytes) +
                        " disponibles");
  }
  // Declared first, so it runs after the device and renderers are gone: the caller's context (the
  // window's, for the agent tool) is current again on return.
  const gpu::RestoreCurrentContext restore;
  Result<gpu::Instance> instance = make_instance();
  if (!instance) return std::move(instance).error().context("aucun adaptateur GPU disponible");
  Result<gpu::Adapter> adapter = instance->request_adapter();
  if (!adapter) return std::move(adapter).error().context("aucun adaptateur GPU disponible");
  Result<gpu::Device> device = adapter->request_device();
  if (!device) return std::move(device).error().context("creation du device GPU");
  gpu::Queue queue = device->queue();

  TerrainRenderer renderer = TerrainRenderer::make(project);
  renderer.limit_slots(project, device->limits().max_texture_array_layers);
  terrain3d::TerrainGpu gpu = terrain3d::TerrainGpu::make(*device, gpu::TextureFormat::Rgba8UnormSrgb);
  MapFrameRequest request;
  request.view = kViewColorMap;
  request.visibility = map_visibility(options);
  request.sun = {0.45f, 0.8f, 0.55f};
  request.contour_step = options.contour_step;
  request.textures = options.textures;
  const uint32_t tile = project_map_tile(device->limits().max_texture_dimension_2d);

  core::image::Rgb8Image out;
  out.width = static_cast<uint32_t>(width);
  out.height = static_cast<uint32_t>(depth);
  out.pixels.assign(width * depth * 3, 0);
  const uint64_t x_end = x0 + width, z_end = z0 + depth;
  for (uint64_t z = z0; z < z_end;) {
    MapTile t = map_tile_at(x_end, z_end, tile, x0, z);
    for (; t.x0 < x_end; t = map_tile_at(x_end, z_end, tile, t.x0 + t.width, z)) {
      Result<std::vector<uint8_t>> rgba = render_map_tile(renderer, gpu, *device, queue, project, request, t,
                                                          gpu::TextureFormat::Rgba8UnormSrgb, true);
      if (!rgba) {
        return std::move(rgba).error().context("tuile " + std::to_string(t.x0) + "," + std::to_string(z));
      }
      // Placed in the rectangle's own image.
      place_map_tile(*rgba, MapTile{t.x0 - x0, t.z0 - z0, t.width, t.height}, width, out.pixels);
    }
    z += t.height;
  }
  return out;
}

}  // namespace quarrend::render

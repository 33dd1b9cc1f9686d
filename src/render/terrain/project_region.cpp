// The offscreen project map of a rectangle, tile by tile; the whole map is the rectangle that covers
// it, or a run of bands that cover it.
//
// Sections: the map's device · rectangles · bands.
#include "render/terrain/project_region.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "render/terrain/terrain_gpu.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

// ---- the map's device -------------------------------------------------------------------------------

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

// A GPU device of its own with the map's renderers, drawing rectangles of one project one after
// another: the bands of one picture share one device and one page residency. The context current
// when it was made is current again when it goes. Not movable: the restore must outlive the rest.
class MapCanvas {
 public:
  MapCanvas(const core::TerrainProject& project, const ProjectMapOptions& options) : project_(project) {
    request_.view = kViewColorMap;
    request_.visibility = map_visibility(options);
    request_.sun = {0.45f, 0.8f, 0.55f};
    request_.contour_step = options.contour_step;
    request_.textures = options.textures;
  }
  MapCanvas(const MapCanvas&) = delete;
  MapCanvas& operator=(const MapCanvas&) = delete;

  [[nodiscard]] Status open(const InstanceFactory& make_instance) {
    Result<gpu::Instance> instance = make_instance();
    if (!instance) return std::move(instance).error().context("aucun adaptateur GPU disponible");
    instance_ = std::move(*instance);
    Result<gpu::Adapter> adapter = instance_->request_adapter();
    if (!adapter) return std::move(adapter).error().context("aucun adaptateur GPU disponible");
    Result<gpu::Device> device = adapter->request_device();
    if (!device) return std::move(device).error().context("creation du device GPU");
    device_ = std::move(*device);
    queue_ = device_->queue();
    renderer_ = TerrainRenderer::make(project_);
    renderer_->limit_slots(project_, device_->limits().max_texture_array_layers);
    gpu_ = terrain3d::TerrainGpu::make(*device_, gpu::TextureFormat::Rgba8UnormSrgb);
    tile_ = project_map_tile(device_->limits().max_texture_dimension_2d);
    return ok();
  }

  uint32_t tile() const { return tile_; }

  // The rectangle's cells into `out`, an RGB image of width × depth pixels; the rectangle lies
  // inside the map.
  [[nodiscard]] Status draw(uint64_t x0, uint64_t z0, uint64_t width, uint64_t depth, std::span<uint8_t> out) {
    const uint64_t x_end = x0 + width, z_end = z0 + depth;
    for (uint64_t z = z0; z < z_end;) {
      MapTile t = map_tile_at(x_end, z_end, tile_, x0, z);
      for (; t.x0 < x_end; t = map_tile_at(x_end, z_end, tile_, t.x0 + t.width, z)) {
        Result<std::vector<uint8_t>> rgba = render_map_tile(*renderer_, *gpu_, *device_, *queue_, project_, request_,
                                                            t, gpu::TextureFormat::Rgba8UnormSrgb, true);
        if (!rgba) {
          return std::move(rgba).error().context("tuile " + std::to_string(t.x0) + "," + std::to_string(z));
        }
        // Placed in the rectangle's own image.
        place_map_tile(*rgba, MapTile{t.x0 - x0, t.z0 - z0, t.width, t.height}, width, out);
      }
      z += t.height;
    }
    return ok();
  }

 private:
  // Declared first, so it runs after the device and renderers are gone: the caller's context (the
  // window's, for the agent tool) is current again on return.
  const gpu::RestoreCurrentContext restore_;
  const core::TerrainProject& project_;
  MapFrameRequest request_;
  std::optional<gpu::Instance> instance_;
  std::optional<gpu::Device> device_;
  std::optional<gpu::Queue> queue_;
  std::optional<TerrainRenderer> renderer_;
  std::optional<terrain3d::TerrainGpu> gpu_;
  uint32_t tile_ = 1;
};

Status check_map(const core::TerrainProject& project) {
  if (project.width == 0 || project.depth == 0) return Error::other("le projet est vide");
  return ok();
}

std::string image_refusal(uint64_t width, uint64_t depth, uint64_t max_bytes) {
  return "carte de " + std::to_string(width) + "x" + std::to_string(depth) + " : l'image demande " +
         std::to_string(width * depth * 3) + " octets, au-dela des " + std::to_string(max_bytes) + " disponibles";
}

}  // namespace

// ---- rectangles -------------------------------------------------------------------------------------

Result<core::image::Rgb8Image> render_project_map(const core::TerrainProject& project, const ProjectMapOptions& options,
                                                  const InstanceFactory& make_instance, uint64_t max_bytes) {
  return render_project_region(project, options, 0, 0, project.width, project.depth, make_instance, max_bytes);
}

Result<core::image::Rgb8Image> render_project_region(const core::TerrainProject& project,
                                                     const ProjectMapOptions& options, uint64_t x0, uint64_t z0,
                                                     uint64_t width, uint64_t depth,
                                                     const InstanceFactory& make_instance, uint64_t max_bytes) {
  QRN_CHECK(check_map(project));
  if (width == 0 || depth == 0 || x0 >= project.width || z0 >= project.depth || width > project.width - x0 ||
      depth > project.depth - z0) {
    return Error::other("rectangle " + std::to_string(width) + "x" + std::to_string(depth) + " en " +
                        std::to_string(x0) + "," + std::to_string(z0) + " hors de la carte de " +
                        std::to_string(project.width) + "x" + std::to_string(project.depth));
  }
  if (width > UINT32_MAX || depth > UINT32_MAX || width * depth > max_bytes / 3) {
    return Error::other(image_refusal(width, depth, max_bytes));
  }
  MapCanvas canvas(project, options);
  QRN_CHECK(canvas.open(make_instance));
  core::image::Rgb8Image out;
  out.width = static_cast<uint32_t>(width);
  out.height = static_cast<uint32_t>(depth);
  out.pixels.assign(width * depth * 3, 0);
  QRN_CHECK(canvas.draw(x0, z0, width, depth, out.pixels));
  return out;
}

// ---- bands ------------------------------------------------------------------------------------------

uint64_t project_map_band_rows(uint64_t width, uint64_t depth, uint32_t tile, uint64_t max_bytes) {
  const uint64_t row_bytes = width * 3;
  const uint64_t rows = std::min(max_bytes, kMapBandBytes) / std::max<uint64_t>(row_bytes, 1);
  // Whole tile rows draw every tile once; a band cut through a tile row draws that row twice.
  const uint64_t whole = rows >= tile ? rows / tile * tile : rows;
  return std::min(whole, depth);
}

Status render_project_bands(const core::TerrainProject& project, const ProjectMapOptions& options,
                            const MapBandSink& sink, const InstanceFactory& make_instance, uint64_t max_bytes) {
  QRN_CHECK(check_map(project));
  const uint64_t width = project.width, depth = project.depth;
  if (width > UINT32_MAX || depth > UINT32_MAX || width * 3 > std::min(max_bytes, kMapBandBytes)) {
    return Error::other("carte de " + std::to_string(width) + "x" + std::to_string(depth) + " : une rangee demande " +
                        std::to_string(width * 3) + " octets, au-dela des " +
                        std::to_string(std::min(max_bytes, kMapBandBytes)) + " disponibles");
  }
  MapCanvas canvas(project, options);
  QRN_CHECK(canvas.open(make_instance));
  const uint64_t rows = project_map_band_rows(width, depth, canvas.tile(), max_bytes);
  core::image::Rgb8Image band;
  band.width = static_cast<uint32_t>(width);
  for (uint64_t z0 = 0; z0 < depth; z0 += rows) {
    const uint64_t height = std::min(rows, depth - z0);
    band.height = static_cast<uint32_t>(height);
    // Every pixel of the band is drawn over: the buffer is only resized, never cleared.
    band.pixels.resize(width * height * 3);
    QRN_CHECK(canvas.draw(0, z0, width, height, band.pixels));
    QRN_CHECK(sink(z0, band));
  }
  return ok();
}

}  // namespace quarrend::render

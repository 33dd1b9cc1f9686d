// Picture thumbnails and the heightmap export of node bodies (node_files.hpp).
#include "app/panels/nodes_panel/files/node_files.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/image/resize_triangle.hpp"
#include "core/node_eval/apply.hpp"
#include "core/numeric.hpp"
#include "core/store/plane_storage.hpp"
#include "io/image/png.hpp"

namespace quarrend::app::nodes_panel {

std::pair<uint32_t, uint32_t> image_thumb_size(uint32_t w, uint32_t h) {
  const double dw = std::max<uint32_t>(w, 1), dh = std::max<uint32_t>(h, 1);
  const double k = std::min(128.0 / std::max(dw, dh), 1.0);
  return {std::max<uint32_t>(1, core::saturating_cast<uint32_t>(dw * k)),
          std::max<uint32_t>(1, core::saturating_cast<uint32_t>(dh * k))};
}

core::image::Rgb8Image image_thumbnail(const core::image::Rgb8Image& image) {
  const auto [tw, th] = image_thumb_size(image.width, image.height);
  return core::image::resize_box(image, tw, th);
}

ImageState image_state(const std::string& path, const NodeImageCache& cache) {
  ImageState s;
  if (path.empty()) return s;
  const std::filesystem::path p(path);
  s.name = p.has_filename() ? p.filename().string() : path;
  if (auto it = cache.find(path); it != cache.end()) {
    s.fingerprint = it->second.fingerprint;
    s.image = it->second.image;
    s.missing = !it->second.image;
  }
  return s;
}

HeightmapSamples heightmap_samples(const std::vector<float>& field, bool normalize) {
  HeightmapSamples out;
  out.lo = std::numeric_limits<float>::infinity();
  out.hi = -std::numeric_limits<float>::infinity();
  for (float v : field) {
    if (std::isnan(v)) continue;
    out.lo = std::min(out.lo, v);
    out.hi = std::max(out.hi, v);
  }
  const bool stretch = normalize && out.hi > out.lo;
  out.samples.reserve(field.size());
  for (float v : field) {
    double scaled = 0.0;
    if (std::isnan(v)) {
      scaled = 0.0;
    } else if (stretch) {
      scaled = (static_cast<double>(v) - out.lo) / (static_cast<double>(out.hi) - out.lo) * 65535.0;
    } else {
      scaled = std::clamp(static_cast<double>(v), 0.0, 1.0) * 65535.0;
    }
    out.samples.push_back(core::round_saturating<uint16_t>(scaled));
  }
  return out;
}

Result<std::filesystem::path> write_heightmap_png(std::filesystem::path path, uint32_t w, uint32_t h,
                                                  const std::vector<uint16_t>& samples) {
  if (!path.has_extension()) path += ".png";
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext != ".png") return Error(ErrorKind::Unsupported, "no 16-bit grey encoder for " + path.extension().string());
  core::image::Grey16Image img{w, h, samples};
  if (Status written = io::image::write_png_grey16(path, img); !written) return std::move(written).error();
  return path;
}

void export_heightmap_node(AppContext& ctx, std::map<uint32_t, std::pair<float, float>>& ranges, uint32_t node,
                           const std::filesystem::path& path) {
  const auto failed = [&ctx](const std::string& why) {
    ctx.set_status(ctx.locale.get("nodes.export_failed").str() + " : " + why);
  };
  if (!ctx.project || ctx.project->width == 0 || ctx.project->depth == 0) return;
  ctx.sync_node_graph_inputs();
  const core::TerrainProject& project = *ctx.project;
  // The evaluation and the samples must fit before anything is evaluated.
  if (ctx.services) {
    const std::optional<core::planes::MemFigures> figures = ctx.services->ram_status();
    uint64_t cells = 0, need = 0;
    const bool overflow = __builtin_mul_overflow(project.width, project.depth, &cells) ||
                          __builtin_mul_overflow(cells, uint64_t{4}, &need) ||
                          __builtin_add_overflow(need, core::bake_bytes(ctx.node_graph, project), &need);
    if (figures && (overflow || need > core::planes::usable_bytes(figures))) {
      failed("not enough memory for the export");
      return;
    }
  }
  std::optional<std::vector<float>> field = ctx.node_graph.eval_export_field(node, project);
  if (!field) {
    ctx.set_status(ctx.locale.get("nodes.nothing").str());
    return;
  }
  bool normalize = false;
  for (const core::Node& n : ctx.node_graph.nodes) {
    if (const auto* e = n.kind.get<core::kinds::ExportHeightmap>(); e && n.id == node) normalize = e->normalize;
  }
  HeightmapSamples samples = heightmap_samples(*field, normalize);
  ranges[node] = {samples.lo, samples.hi};
  Result<std::filesystem::path> written = write_heightmap_png(path, static_cast<uint32_t>(project.width),
                                                              static_cast<uint32_t>(project.depth), samples.samples);
  if (!written) {
    failed(written.error().to_string());
    return;
  }
  ctx.set_status(ctx.locale.get("nodes.exported").str());
}

}  // namespace quarrend::app::nodes_panel

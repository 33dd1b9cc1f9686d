// Picture inputs of the node graph (graph_inputs.hpp).
#include "app/kit/shell/graph_inputs.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "core/codec/record_fixed.hpp"
#include "io/image/decode.hpp"

namespace quarrend::app {

uint64_t image_file_fingerprint(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  core::rec::Fnv1a h;
  h.put(static_cast<uint64_t>(st.st_size));
  h.put(static_cast<int64_t>(st.st_mtim.tv_sec));
  h.put(static_cast<int64_t>(st.st_mtim.tv_nsec));
  return h.value() == 0 ? 1 : h.value();
}

namespace {

core::SharedRgbImage decode_rgb(const std::filesystem::path& path) {
  Result<core::image::Rgba8Image> rgba = io::image::decode_rgba8_file(path);
  if (!rgba) return nullptr;
  auto rgb = std::make_shared<core::image::Rgb8Image>();
  rgb->width = rgba->width;
  rgb->height = rgba->height;
  rgb->pixels.resize(rgba->pixel_count() * 3);
  for (size_t i = 0; i < rgba->pixel_count(); ++i) {
    rgb->pixels[3 * i] = rgba->pixels[4 * i];
    rgb->pixels[3 * i + 1] = rgba->pixels[4 * i + 1];
    rgb->pixels[3 * i + 2] = rgba->pixels[4 * i + 2];
  }
  return rgb;
}

}  // namespace

core::ImagesSlot images_for_nodes(const core::NodeGraph& graph, NodeImageCache& cache) {
  std::vector<std::string> paths;
  for (const core::Node& n : graph.nodes) {
    if (const auto* input = n.kind.get<core::kinds::ImageInput>(); input && !input->path.empty()) {
      paths.push_back(input->path);
    }
  }
  if (paths.empty()) return nullptr;
  auto out = std::make_shared<std::unordered_map<std::string, core::LoadedImage>>();
  for (const std::string& path : paths) {
    if (out->contains(path)) continue;  // the same file: one look, one entry
    if (path.starts_with("web:")) {
      if (auto it = cache.find(path); it != cache.end() && it->second.image) {
        out->emplace(path, core::LoadedImage{it->second.fingerprint, it->second.image});
      }
      continue;
    }
    const uint64_t fingerprint = image_file_fingerprint(path);
    NodeImageEntry& entry = cache[path];
    if (entry.fingerprint != fingerprint) {
      entry.fingerprint = fingerprint;
      entry.image = fingerprint == 0 ? nullptr : decode_rgb(path);
    }
    if (entry.image) out->emplace(path, core::LoadedImage{entry.fingerprint, entry.image});
  }
  return out;
}

bool graph_has_kind(const core::NodeGraph& graph, core::NodeKindIndex kind) {
  return std::any_of(graph.nodes.begin(), graph.nodes.end(), [kind](const core::Node& n) { return n.kind.kind() == kind; });
}

}  // namespace quarrend::app

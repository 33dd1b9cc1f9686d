#include "app/windows/layer_library_window/signatures.hpp"

#include <utility>

#include "app/kit/shell/project_files.hpp"
#include "core/layers/cave_layers.hpp"
#include "core/layers/defaults.hpp"
#include "io/project_file/layer_library.hpp"

namespace quarrend::app::layer_library_window {

namespace {

uint8_t stack_category(core::LayerKind kind) {
  switch (kind) {
    case core::LayerKind::GroundCover: return 2;
    case core::LayerKind::Object: return 3;
    case core::LayerKind::Resource: return 4;
    case core::LayerKind::Feature: return 5;
    case core::LayerKind::Combined: return 6;
    case core::LayerKind::Annotation: break;
  }
  return 8;
}

template <class T>
void add_all(std::vector<core::ExportedLayer>& out, std::vector<T> defs) {
  for (T& d : defs) out.push_back(core::ExportedLayer{std::move(d)});
}

}  // namespace

uint8_t category_of(io::LayerTag kind) {
  static constexpr std::array<uint8_t, 7> kByTag = {1, 2, 7, 3, 4, 5, 6};
  return kByTag[static_cast<size_t>(kind)];
}

uint8_t category_of(const core::ExportedLayer& layer) {
  return category_of(static_cast<io::LayerTag>(layer.kind_index()));
}

std::optional<Bytes> layer_signature(const core::ExportedLayer& layer) {
  Result<Bytes> bytes = io::save_layer_to_bytes(layer);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::vector<Bytes> bundled_signatures() {
  std::vector<core::ExportedLayer> defaults;
  add_all(defaults, core::layers::default_materials());
  add_all(defaults, core::layers::default_ground_covers());
  add_all(defaults, core::layers::default_biomes());
  add_all(defaults, core::layers::default_resource_layers());
  defaults.push_back(core::ExportedLayer{core::cave_layers::vanilla_cave_layer()});
  add_all(defaults, files::default_object_layers());
  std::vector<Bytes> out;
  for (const core::ExportedLayer& l : defaults) {
    if (std::optional<Bytes> sig = layer_signature(l)) out.push_back(std::move(*sig));
  }
  return out;
}

std::vector<Bytes> library_signatures(const std::vector<core::ExportedLayer>& layers) {
  std::vector<Bytes> out;
  if (layers.empty()) return out;
  std::vector<std::pair<io::LayerTag, std::string>> wanted;
  for (const core::ExportedLayer& l : layers) {
    const io::LayerHeader h = io::header_for(l);
    wanted.emplace_back(h.kind, h.name);
  }
  for (const io::layer_library::LayerEntry& e : io::layer_library::scan_all()) {
    const bool match = std::any_of(wanted.begin(), wanted.end(),
                                   [&](const auto& w) { return w.first == e.header.kind && w.second == e.header.name; });
    if (!match) continue;
    Result<core::ExportedLayer> read = io::load_layer(e.path);
    if (!read) continue;
    if (std::optional<Bytes> sig = layer_signature(*read)) out.push_back(std::move(*sig));
  }
  return out;
}

LibrarySlot library_slot(const core::ExportedLayer& layer) {
  const std::optional<Bytes> sig = layer_signature(layer);
  const io::LayerHeader h = io::header_for(layer);
  std::optional<std::filesystem::path> first;
  for (const io::layer_library::LayerEntry& e : io::layer_library::scan_all()) {
    if (e.header.kind != h.kind || e.header.name != h.name) continue;
    if (!first) first = e.path;
    if (!sig) continue;
    Result<core::ExportedLayer> read = io::load_layer(e.path);
    if (!read) continue;
    if (layer_signature(*read) == sig) return {LibrarySlot::Kind::Identical, e.path};
  }
  if (first) return {LibrarySlot::Kind::Clash, *first};
  return {};
}

std::vector<CompRow> combined_rows(const core::ExportedLayer& layer) {
  std::vector<CompRow> rows;
  const auto* combined = std::get_if<core::ExportedLayer::Combined>(&layer.kind);
  if (!combined) return rows;
  if (!combined->deps.empty()) {
    for (const core::ExportedLayer& dep : combined->deps) {
      io::LayerHeader h = io::header_for(dep);
      rows.push_back({std::move(h.name), std::move(h.block), category_of(h.kind), h.color});
    }
    return rows;
  }
  for (const core::NamedLayerRef& ref : combined->refs) {
    if (const auto* m = std::get_if<core::named_ref::Material>(&ref)) {
      rows.push_back({m->name, std::nullopt, 1});
    } else if (const auto* b = std::get_if<core::named_ref::Biome>(&ref)) {
      rows.push_back({b->name, std::nullopt, 7});
    } else if (const auto* s = std::get_if<core::named_ref::Stack>(&ref)) {
      if (s->kind == core::LayerKind::Annotation) continue;
      rows.push_back({s->name, std::nullopt, stack_category(s->kind)});
    }
  }
  return rows;
}

}  // namespace quarrend::app::layer_library_window

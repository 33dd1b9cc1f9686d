// Layer definitions leaving and entering the project (layer_exchange.hpp).
//
// Sections: kind table · records of the project · merging · import commands · layer export.
#include "app/kit/layer_exchange/layer_exchange.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "app/kit/shell/project_files.hpp"
#include "core/layers/defaults.hpp"
#include "core/layers/palette_names.hpp"
#include "core/overload.hpp"

namespace quarrend::app::layer_exchange {
namespace {

// ---- kind table -------------------------------------------------------------------------------

// Where each kind of record lives in a project. Materials and biomes are 8-bit plane indexes
// (0..255); the stack kinds are 8-bit ids of which 0 means none (1..255).
using Defs = core::ProjectDefinitions;
template <auto List, auto Order, size_t Capacity>
struct Slot {
  static constexpr auto list = List;
  static constexpr auto order = Order;
  static constexpr size_t capacity = Capacity;
};
template <class T>
struct KindSlot;
template <>
struct KindSlot<core::Material> : Slot<&Defs::materials, &Defs::material_order, 256> {};
template <>
struct KindSlot<core::GroundCover> : Slot<&Defs::ground_covers, &Defs::cover_order, 255> {};
template <>
struct KindSlot<core::BiomeDef> : Slot<&Defs::biome_defs, &Defs::biome_order, 256> {};
template <>
struct KindSlot<core::ObjectLayer> : Slot<&Defs::object_layers, &Defs::object_order, 255> {};
template <>
struct KindSlot<core::ResourceLayer> : Slot<&Defs::resource_layers, &Defs::resource_order, 255> {};
template <>
struct KindSlot<core::FeatureLayer> : Slot<&Defs::feature_layers, &Defs::feature_order, 255> {};
template <>
struct KindSlot<core::CombinedLayer> : Slot<&Defs::combined_layers, &Defs::combined_order, 255> {};

// The definition a record carries, and its type in the project.
template <class R>
auto& definition_of(R& record) {
  if constexpr (std::is_same_v<std::decay_t<R>, core::ExportedLayer::Combined>) {
    return record.layer;
  } else {
    return record;
  }
}

core::PaletteNames names_of(const core::ProjectDefinitions& p) {
  return core::PaletteNames{.materials = p.materials,
                            .biomes = p.biome_defs,
                            .ground_covers = p.ground_covers,
                            .object_layers = p.object_layers,
                            .resource_layers = p.resource_layers,
                            .feature_layers = p.feature_layers};
}

// Nested dependencies deeper than this are not followed: a layer file is outside input.
constexpr int kMaxDependencyDepth = 64;

// ---- records of the project -------------------------------------------------------------------

template <class T>
std::optional<core::ExportedLayer> entry_record(const std::vector<T>& list, uint64_t index) {
  if (index >= list.size()) return std::nullopt;
  return core::ExportedLayer{core::copy_of(list[index])};
}

// `path` holds the combined layers being exported around this call: a combined layer that
// reaches itself through its components gives none at the repeated step instead of recursing
// without end.
std::optional<core::ExportedLayer> record_for(const core::TerrainProject& p, const ActiveLayer& layer,
                                              std::vector<uint64_t>& path);

std::optional<core::ExportedLayer> combined_record(const core::TerrainProject& p, uint64_t index,
                                                   std::vector<uint64_t>& path) {
  if (index >= p.combined_layers.size()) return std::nullopt;
  if (std::find(path.begin(), path.end(), index) != path.end()) return std::nullopt;
  const core::CombinedLayer& combined = p.combined_layers[index];
  core::ExportedLayer::Combined out{combined, names_of(p).to_named_list(combined.components), {}};
  path.push_back(index);
  for (const core::CombinedRef& ref : combined.components) {
    const ActiveLayer component = std::visit(
        Overload{[](const core::combined_ref::Material& m) -> ActiveLayer { return active::Material{m.index}; },
                 [](const core::combined_ref::Biome& b) -> ActiveLayer { return active::Biome{b.index}; },
                 [](const core::combined_ref::Stack& s) -> ActiveLayer { return active::Stack{s.kind, s.id}; }},
        ref);
    if (auto dep = record_for(p, component, path)) out.deps.push_back(std::move(*dep));
  }
  path.pop_back();
  return core::ExportedLayer{std::move(out)};
}

std::optional<core::ExportedLayer> record_for(const core::TerrainProject& p, const ActiveLayer& layer,
                                              std::vector<uint64_t>& path) {
  return std::visit(
      Overload{
          [&](const active::Material& m) { return entry_record(p.materials, m.index); },
          [&](const active::Biome& b) { return entry_record(p.biome_defs, b.index); },
          [&](const active::Stack& s) -> std::optional<core::ExportedLayer> {
            if (s.id == 0) return std::nullopt;
            const uint64_t index = s.id - 1;
            switch (s.kind) {
              case core::LayerKind::GroundCover: return entry_record(p.ground_covers, index);
              case core::LayerKind::Object: return entry_record(p.object_layers, index);
              case core::LayerKind::Resource: return entry_record(p.resource_layers, index);
              case core::LayerKind::Feature: return entry_record(p.feature_layers, index);
              case core::LayerKind::Combined: return combined_record(p, index, path);
              case core::LayerKind::Annotation: return std::nullopt;
            }
            return std::nullopt;
          },
          [](const auto&) -> std::optional<core::ExportedLayer> { return std::nullopt; }},
      layer);
}

// ---- merging ----------------------------------------------------------------------------------

bool kind_matches(const ActiveLayer& target, const core::ExportedLayer& record) {
  return std::visit(
      Overload{
          [&](const active::Material&) { return std::holds_alternative<core::Material>(record.kind); },
          [&](const active::Biome&) { return std::holds_alternative<core::BiomeDef>(record.kind); },
          [&](const active::Stack& s) {
            switch (s.kind) {
              case core::LayerKind::GroundCover: return std::holds_alternative<core::GroundCover>(record.kind);
              case core::LayerKind::Object: return std::holds_alternative<core::ObjectLayer>(record.kind);
              case core::LayerKind::Resource: return std::holds_alternative<core::ResourceLayer>(record.kind);
              case core::LayerKind::Feature: return std::holds_alternative<core::FeatureLayer>(record.kind);
              case core::LayerKind::Combined:
                return std::holds_alternative<core::ExportedLayer::Combined>(record.kind);
              case core::LayerKind::Annotation: return false;
            }
            return false;
          },
          [](const auto&) { return false; }},
      target);
}

// The position a replace overwrites: a material or biome index, a stack id minus one.
std::optional<uint64_t> target_index(const ActiveLayer& target) {
  if (const auto* m = std::get_if<active::Material>(&target)) return m->index;
  if (const auto* b = std::get_if<active::Biome>(&target)) return b->index;
  if (const auto* s = std::get_if<active::Stack>(&target); s && s->id > 0) return s->id - 1;
  return std::nullopt;
}

}  // namespace

// ---- records of the project, adding and replacing ---------------------------------------------

std::optional<core::ExportedLayer> exported_layer_for(const AppContext& ctx, const ActiveLayer& layer) {
  if (!ctx.project) return std::nullopt;
  std::vector<uint64_t> path;
  return record_for(*ctx.project, layer, path);
}

bool has_layer_named(const AppContext& ctx, const core::ExportedLayer& layer) {
  if (!ctx.project) return false;
  return std::visit(
      [&](const auto& record) {
        const auto& def = definition_of(record);
        const auto& list = (*ctx.project).*KindSlot<std::decay_t<decltype(def)>>::list;
        return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.name == def.name; });
      },
      layer.kind);
}

namespace {

bool add_imported_layer_at(AppContext& ctx, core::ExportedLayer layer, int depth);

// Adds the dependencies of a combined record that the project lacks by name; `depth` bounds nested
// dependencies.
void add_missing_dependencies(AppContext& ctx, const core::ExportedLayer& layer, int depth) {
  const auto* combined = std::get_if<core::ExportedLayer::Combined>(&layer.kind);
  if (!combined || depth >= kMaxDependencyDepth) return;
  for (const core::ExportedLayer& dep : combined->deps) {
    // Asked against the project as it is now, so a dependency added earlier in the walk serves.
    if (!has_layer_named(ctx, dep)) (void)add_imported_layer_at(ctx, dep, depth + 1);
  }
}

bool add_imported_layer_at(AppContext& ctx, core::ExportedLayer layer, int depth) {
  add_missing_dependencies(ctx, layer, depth);
  core::TerrainProject* p = ctx.project_mut();
  if (!p) return false;
  return std::visit(
      [&](auto& record) {
        auto& def = definition_of(record);
        using Def = std::decay_t<decltype(def)>;
        auto& list = p->*KindSlot<Def>::list;
        if (list.size() >= KindSlot<Def>::capacity) return false;
        if constexpr (std::is_same_v<Def, core::CombinedLayer>) {
          def.components = names_of(*p).resolve_named_list(record.refs);
        }
        if constexpr (std::is_same_v<Def, core::ObjectLayer>) ctx.layers_changed = true;
        (p->*KindSlot<Def>::order).push_back(list.size());
        list.push_back(std::move(def));
        return true;
      },
      layer.kind);
}

}  // namespace

bool add_imported_layer(AppContext& ctx, core::ExportedLayer layer) {
  return add_imported_layer_at(ctx, std::move(layer), 0);
}

bool replace_imported_layer(AppContext& ctx, render::TerrainRenderer& renderer, const ActiveLayer& target,
                            core::ExportedLayer layer) {
  add_missing_dependencies(ctx, layer, 0);
  bool raised_before = false;
  if (const auto* m = std::get_if<active::Material>(&target);
      m && ctx.project && m->index < ctx.project->materials.size()) {
    raised_before = ctx.project->materials[m->index].smooth_raises_terrain();
  }
  core::TerrainProject* p = ctx.project_mut();
  if (!p || !kind_matches(target, layer)) return false;
  const std::optional<uint64_t> index = target_index(target);
  if (!index) return false;
  const bool replaced = std::visit(
      [&](auto& record) {
        auto& def = definition_of(record);
        using Def = std::decay_t<decltype(def)>;
        auto& list = p->*KindSlot<Def>::list;
        if (*index >= list.size()) return false;
        if constexpr (std::is_same_v<Def, core::CombinedLayer>) {
          def.components = names_of(*p).resolve_named_list(record.refs);
        }
        list[*index] = std::move(def);
        return true;
      },
      layer.kind);
  if (!replaced) return false;
  if (std::holds_alternative<core::ObjectLayer>(layer.kind)) ctx.layers_changed = true;
  if (std::holds_alternative<active::Material>(target) &&
      p->materials[*index].smooth_raises_terrain() != raised_before) {
    renderer.mark_dirty_rect(0, 0, p->width == 0 ? 0 : p->width - 1, p->depth == 0 ? 0 : p->depth - 1);
  }
  return true;
}

// ---- import commands --------------------------------------------------------------------------

namespace {

void import_files(AppContext& ctx, const io::LayerFiles& layer_files, const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  uint64_t added = 0;
  std::optional<std::string> failure;
  for (const std::filesystem::path& path : paths) {
    Result<core::ExportedLayer> layer = layer_files.load_layer(path);
    if (!layer) {
      failure = layer.error().to_string();
      continue;
    }
    if (add_imported_layer(ctx, std::move(layer).value())) ++added;
  }
  if (failure) {
    ctx.set_status(ctx.locale.getf("status.layer_import_failed", {*failure}));
  } else {
    ctx.set_status(ctx.locale.getf("status.layers_imported", {std::to_string(added)}));
  }
  if (added > 0) ctx.dirty = true;
}

void import_project_file(AppContext& ctx, const io::LayerFiles& layer_files, const std::filesystem::path& path) {
  Result<io::ProjectLayers> layers = layer_files.load_project_layers(path);
  if (!layers) {
    ctx.set_status(ctx.locale.getf("status.layer_import_failed", {layers.error().to_string()}));
    return;
  }
  const uint64_t added = import_project_layers(ctx, std::move(layers).value());
  ctx.set_status(ctx.locale.getf("status.layers_imported", {std::to_string(added)}));
  if (added > 0) ctx.dirty = true;
}

}  // namespace

// The pickers' answers may come in a later frame: they go to the project they were asked for, or
// nowhere.
void import_from_files(AppContext& ctx, const io::LayerFiles& layer_files) {
  (void)ctx.services->pick_open_files_later(
      ctx.locale.get("menu.import_layers").str(),
      {platform::FileFilter{ctx.locale.get("file.filter_layer").str(), {"quarrendl"}}},
      for_this_document(ctx, [&ctx, &layer_files](std::vector<std::filesystem::path> paths) {
        import_files(ctx, layer_files, paths);
      }));
}

void import_from_project(AppContext& ctx, const io::LayerFiles& layer_files) {
  (void)ctx.services->pick_open_file_later(
      ctx.locale.get("menu.import_project_layers").str(),
      {platform::FileFilter{ctx.locale.get("file.filter_project").str(), {"quarrend"}}},
      for_this_document(ctx, [&ctx, &layer_files](std::optional<std::filesystem::path> path) {
        if (path) import_project_file(ctx, layer_files, *path);
      }));
}

namespace {

template <class T>
std::set<std::string> names_in(const std::vector<T>& list) {
  std::set<std::string> out;
  for (const T& def : list) out.insert(def.name);
  return out;
}

}  // namespace

uint64_t import_project_layers(AppContext& ctx, io::ProjectLayers layers) {
  if (!ctx.project) return 0;
  // Both sets are taken before anything is added: two same-named definitions of the other project
  // that are both missing here both come in.
  const std::set<std::string> no_names;
  const std::set<std::string> default_materials = names_in(core::layers::default_materials());
  const std::set<std::string> default_covers = names_in(core::layers::default_ground_covers());
  const std::set<std::string> default_biomes = names_in(core::layers::default_biomes());
  const core::TerrainProject& here = *ctx.project;
  const std::set<std::string> materials = names_in(here.materials), covers = names_in(here.ground_covers),
                              biomes = names_in(here.biome_defs), objects = names_in(here.object_layers),
                              resources = names_in(here.resource_layers), features = names_in(here.feature_layers),
                              combined = names_in(here.combined_layers);
  uint64_t added = 0;
  auto merge = [&](auto& list, const std::set<std::string>& defaults, const std::set<std::string>& present) {
    for (auto& def : list) {
      if (defaults.count(def.name) || present.count(def.name)) continue;
      if (add_imported_layer(ctx, core::ExportedLayer{std::move(def)})) ++added;
    }
  };
  merge(layers.materials, default_materials, materials);
  merge(layers.ground_covers, default_covers, covers);
  merge(layers.biome_defs, default_biomes, biomes);
  merge(layers.object_layers, no_names, objects);
  merge(layers.resource_layers, no_names, resources);
  merge(layers.feature_layers, no_names, features);
  // Last, so the references resolve against every layer merged above.
  for (auto& [layer, refs] : layers.combined_layers) {
    if (combined.count(layer.name)) continue;
    if (add_imported_layer(ctx, core::ExportedLayer{core::ExportedLayer::Combined{std::move(layer), std::move(refs), {}}})) {
      ++added;
    }
  }
  return added;
}

// ---- layer export ------------------------------------------------------------------------------

namespace {

void export_into(AppContext& ctx, const io::LayerFiles& layer_files, const std::vector<core::ExportedLayer>& records,
                 const std::filesystem::path& folder) {
  std::set<std::string> used;
  uint64_t written = 0;
  for (const core::ExportedLayer& taken : records) {
    const core::ExportedLayer* record = &taken;
    // Layers of one name in one folder: "Rock", "Rock (2)", "Rock (3)".
    const std::string base = files::sanitize_folder_name(record->name());
    std::string name = base;
    for (uint64_t n = 2; used.count(name); ++n) name = base + " (" + std::to_string(n) + ")";
    used.insert(name);
    if (Status saved = layer_files.save_layer(folder / (name + ".quarrendl"), *record); !saved) {
      ctx.set_status(ctx.locale.getf("status.layer_export_failed", {saved.error().to_string()}));
      continue;
    }
    ++written;
  }
  if (written > 0) ctx.set_status(ctx.locale.getf("status.layers_exported", {std::to_string(written)}));
}

}  // namespace

// The pickers' answers may come in a later frame: what is written is the layers as they were when
// the export was asked for, whatever was edited, moved or removed while the picker was up.
void export_layers(AppContext& ctx, const io::LayerFiles& layer_files, const std::vector<ActiveLayer>& chosen) {
  if (chosen.empty()) return;
  const std::vector<platform::FileFilter> filter = {
      platform::FileFilter{ctx.locale.get("file.filter_layer").str(), {"quarrendl"}}};
  if (chosen.size() == 1) {
    std::optional<core::ExportedLayer> record = exported_layer_for(ctx, chosen[0]);
    if (!record) return;
    const std::string proposed = files::sanitize_folder_name(record->name()) + ".quarrendl";
    (void)ctx.services->pick_save_file_later(
        ctx.locale.get("file.export_layer_title").str(), filter, proposed, {},
        [&ctx, &layer_files, record = std::move(*record)](std::optional<std::filesystem::path> path) {
          if (!path) return;
          if (Status written = layer_files.save_layer(*path, record); !written) {
            ctx.set_status(ctx.locale.getf("status.layer_export_failed", {written.error().to_string()}));
            return;
          }
          ctx.set_status(ctx.locale.getf("status.layer_exported", {record.name()}));
        });
    return;
  }
  std::vector<core::ExportedLayer> records;
  for (const ActiveLayer& layer : chosen) {
    if (std::optional<core::ExportedLayer> record = exported_layer_for(ctx, layer)) records.push_back(std::move(*record));
  }
  (void)ctx.services->pick_folder_later(
      ctx.locale.get("file.export_layers_title").str(), {},
      [&ctx, &layer_files, records = std::move(records)](std::optional<std::filesystem::path> folder) {
        if (folder) export_into(ctx, layer_files, records, *folder);
      });
}

}  // namespace quarrend::app::layer_exchange

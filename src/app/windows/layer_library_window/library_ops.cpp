#include "app/windows/layer_library_window/library_ops.hpp"

#include <string>
#include <utility>

#include "app/kit/layer_exchange/layer_exchange.hpp"
#include "app/windows/layer_library_window/library_model.hpp"
#include "app/windows/layer_library_window/signatures.hpp"
#include "io/project_file/layer_file.hpp"
#include "io/project_file/layer_library.hpp"
#include "io/project_file/library_paths.hpp"
#include "io/project_file/project_layers.hpp"

namespace quarrend::app::layer_library_window {

namespace fs = std::filesystem;

namespace {

void status(AppContext& ctx, std::string_view key, const std::string& arg) {
  ctx.set_status(ctx.locale.getf(key, {arg}));
}

void save_failed(AppContext& ctx, const Error& e) { status(ctx, "layer_library.save_failed", e.to_string()); }

void drop_loaded(LayerLibraryState& lib) {
  lib.edit.reset();
  lib.edit_dirty = false;
}

// The first project layer of the list named exactly `name`.
template <class T>
std::optional<size_t> find_named(const std::vector<T>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name) return i;
  }
  return std::nullopt;
}

std::optional<ActiveLayer> project_layer_named(const core::TerrainProject& p, const core::ExportedLayer& layer) {
  const std::string& name = layer.name();
  const auto stack = [](core::LayerKind kind, std::optional<size_t> i) -> std::optional<ActiveLayer> {
    if (!i) return std::nullopt;
    return active::Stack{kind, *i + 1};
  };
  switch (static_cast<io::LayerTag>(layer.kind_index())) {
    case io::LayerTag::Material:
      if (auto i = find_named(p.materials, name)) return active::Material{*i};
      return std::nullopt;
    case io::LayerTag::Biome:
      if (auto i = find_named(p.biome_defs, name)) return active::Biome{*i};
      return std::nullopt;
    case io::LayerTag::GroundCover: return stack(core::LayerKind::GroundCover, find_named(p.ground_covers, name));
    case io::LayerTag::Object: return stack(core::LayerKind::Object, find_named(p.object_layers, name));
    case io::LayerTag::Resource: return stack(core::LayerKind::Resource, find_named(p.resource_layers, name));
    case io::LayerTag::Feature: return stack(core::LayerKind::Feature, find_named(p.feature_layers, name));
    case io::LayerTag::Combined: return stack(core::LayerKind::Combined, find_named(p.combined_layers, name));
  }
  return std::nullopt;
}

void refresh_if_open(LayerLibraryState& lib) {
  if (lib.open) refresh_layer_library(lib);
}

// Writes a new library file into the folder shown and says so.
void save_new(const LibraryDeps& d, const core::ExportedLayer& layer) {
  Result<fs::path> written = io::layer_library::save_entry_in(d.lib.dir, layer);
  if (written) {
    status(d.ctx, "layer_library.saved", layer.name());
  } else {
    save_failed(d.ctx, written.error());
  }
}

void close_pick(LayerLibraryState& lib) {
  if (!lib.pick) return;
  lib.open = false;
  lib.pick.reset();
}

template <class T>
void add_exported(std::vector<core::ExportedLayer>& out, std::vector<T>& defs) {
  for (T& d : defs) out.push_back(core::ExportedLayer{std::move(d)});
}

// A project's layers as library records: materials, ground covers, object layers, biomes,
// resources, features, combined (by name, without copies).
std::vector<core::ExportedLayer> project_records(io::ProjectLayers layers) {
  std::vector<core::ExportedLayer> out;
  add_exported(out, layers.materials);
  add_exported(out, layers.ground_covers);
  add_exported(out, layers.object_layers);
  add_exported(out, layers.biome_defs);
  add_exported(out, layers.resource_layers);
  add_exported(out, layers.feature_layers);
  for (auto& [layer, refs] : layers.combined_layers) {
    out.push_back(core::ExportedLayer{core::ExportedLayer::Combined{std::move(layer), std::move(refs), {}}});
  }
  return out;
}

}  // namespace

void open_layer_library(const LibraryDeps& d, std::optional<uint8_t> tag) {
  LayerLibraryState& lib = d.lib;
  lib.open = true;
  lib.raise = true;
  flush_library_layer(d);
  drop_loaded(lib);
  lib.selected.reset();
  lib.search.clear();
  lib.multi.clear();
  lib.history.clear();
  lib.history_pos = 0;
  lib.rename.reset();
  lib.dir.clear();
  if (tag && *tag < 7) {
    const uint8_t cat = category_of(static_cast<io::LayerTag>(*tag));
    lib.pick = cat;
    for (size_t c = 0; c < kCategoryCount; ++c) lib.cats[c] = c == cat;
  } else {
    lib.pick.reset();
    lib.cats.fill(true);
  }
  refresh_layer_library(lib);
}

void flush_library_layer(const LibraryDeps& d) {
  LayerLibraryState& lib = d.lib;
  if (!lib.edit || !lib.edit_dirty) return;
  lib.thumbs.erase(lib.edit->path);
  Result<fs::path> written = io::layer_library::save_edited(lib.edit->path, lib.edit->layer);
  if (written) {
    lib.edit->path = *written;
    lib.edit_dirty = false;
    status(d.ctx, "layer_library.saved", lib.edit->layer.name());
  } else {
    save_failed(d.ctx, written.error());
  }
  refresh_layer_library(lib);
}

void select_library_layer(const LibraryDeps& d, size_t index) {
  LayerLibraryState& lib = d.lib;
  if (lib.selected == index && lib.edit) return;
  flush_library_layer(d);
  if (index >= lib.layers.size()) return;
  const fs::path path = lib.layers[index].path;
  Result<core::ExportedLayer> read = io::load_layer(path);
  if (!read) {
    status(d.ctx, "layer_library.read_failed", read.error().to_string());
    return;
  }
  lib.edit = OpenLibLayer{path, std::move(*read)};
  lib.edit_dirty = false;
  lib.selected = index;
  if (d.invalidate_preview) d.invalidate_preview();
}

layers_editors::LibraryEntry edit_entry(LayerLibraryState& lib) {
  return lib.edit ? layers_editors::LibraryEntry{&lib.edit->layer, &lib.edit_dirty} : layers_editors::LibraryEntry{};
}

void edit_library_layer(const LibraryDeps& d, size_t index) {
  select_library_layer(d, index);
  if (!d.lib.edit) return;
  const LayerEditTarget target = edit_target::Library{};
  LayerEditors& e = d.editors;
  switch (static_cast<io::LayerTag>(d.lib.edit->layer.kind_index())) {
    case io::LayerTag::Material: e.material_editor = target; break;
    case io::LayerTag::GroundCover: e.cover_editor = target; break;
    case io::LayerTag::Biome: e.biome_editor = target; break;
    case io::LayerTag::Resource: e.resource_editor = target; break;
    case io::LayerTag::Feature: e.feature_editor = target; break;
    case io::LayerTag::Combined: e.combined_editor = target; break;
    case io::LayerTag::Object:
      e.object_editor = target;
      e.object_selected_entry = 0;
      e.orbit_distance = 0.0f;
      break;
  }
}

ProjectSlot project_slot(const AppContext& ctx, const core::ExportedLayer& layer) {
  if (!ctx.project) return {};
  const std::optional<ActiveLayer> found = project_layer_named(*ctx.project, layer);
  if (!found) return {};
  const std::optional<core::ExportedLayer> mine = layer_exchange::exported_layer_for(ctx, *found);
  const std::optional<Bytes> a = mine ? layer_signature(*mine) : std::nullopt;
  const std::optional<Bytes> b = layer_signature(layer);
  if (a && b && *a == *b) return {ProjectSlot::Kind::Identical, *found};
  return {ProjectSlot::Kind::Clash, *found};
}

void push_name_clash(LayerLibraryState& lib, core::ExportedLayer layer, ClashTarget target) {
  const uint8_t cat = category_of(io::header_for(layer).kind);
  lib.name_clashes.push_back({std::move(target), std::move(layer), cat});
}

void answer_name_clash(const LibraryDeps& d, ClashChoice choice) {
  if (d.lib.name_clashes.empty()) return;
  LayerNameClash clash = std::move(d.lib.name_clashes.front());
  d.lib.name_clashes.pop_front();
  if (choice == ClashChoice::Cancel) return;
  if (const auto* project = std::get_if<ActiveLayer>(&clash.target)) {
    const std::string name = clash.layer.name();
    const bool changed = choice == ClashChoice::Copy
                             ? layer_exchange::add_imported_layer(d.ctx, std::move(clash.layer))
                             : layer_exchange::replace_imported_layer(d.ctx, d.renderer, *project, std::move(clash.layer));
    if (changed) {
      d.ctx.dirty = true;
      status(d.ctx, "layer_library.added", name);
    }
    close_pick(d.lib);
    return;
  }
  const fs::path& file = std::get<fs::path>(clash.target);
  if (choice == ClashChoice::Copy) {
    save_new(d, clash.layer);
  } else if (Status written = io::save_layer(file, clash.layer); written) {
    status(d.ctx, "layer_library.saved", clash.layer.name());
  } else {
    save_failed(d.ctx, written.error());
  }
  refresh_if_open(d.lib);
}

void save_layer_to_library(const LibraryDeps& d, const ActiveLayer& ref) {
  std::optional<core::ExportedLayer> layer = layer_exchange::exported_layer_for(d.ctx, ref);
  if (!layer) return;
  const LibrarySlot slot = library_slot(*layer);
  switch (slot.kind) {
    case LibrarySlot::Kind::None: save_new(d, *layer); break;
    case LibrarySlot::Kind::Identical: status(d.ctx, "layer_library.saved", layer->name()); break;
    case LibrarySlot::Kind::Clash: push_name_clash(d.lib, std::move(*layer), slot.path); return;
  }
  refresh_if_open(d.lib);
}

void add_to_project(const LibraryDeps& d, size_t index) {
  for (size_t i : batch_or_single(d.lib, index)) {
    if (i >= d.lib.layers.size()) continue;
    Result<core::ExportedLayer> read = io::load_layer(d.lib.layers[i].path);
    if (!read) {
      status(d.ctx, "layer_library.read_failed", read.error().to_string());
      continue;
    }
    const ProjectSlot slot = project_slot(d.ctx, *read);
    const std::string name = read->name();
    if (slot.kind == ProjectSlot::Kind::Clash) {
      push_name_clash(d.lib, std::move(*read), slot.layer);
      continue;
    }
    if (slot.kind == ProjectSlot::Kind::None) {
      if (layer_exchange::add_imported_layer(d.ctx, std::move(*read))) {
        d.ctx.dirty = true;
        status(d.ctx, "layer_library.added", name);
      }
    } else {
      status(d.ctx, "layer_library.added", name);
    }
    close_pick(d.lib);
  }
}

void move_items(const LibraryDeps& d, const std::vector<fs::path>& items, const fs::path& destination) {
  // The loaded copy is dropped below, so a pending edit is written back while its file is known.
  flush_library_layer(d);
  for (const fs::path& item : items) {
    Result<fs::path> moved = io::layer_library::move_into_folder(item, destination);
    if (!moved) save_failed(d.ctx, moved.error());
  }
  d.lib.selected.reset();
  d.lib.multi.clear();
  drop_loaded(d.lib);
  refresh_layer_library(d.lib);
}

void create_library_folder(const LibraryDeps& d) {
  const std::string name = d.ctx.locale.get("library.new_folder").str();
  Result<fs::path> made = io::layer_library::create_folder(d.lib.dir, name);
  if (!made) {
    save_failed(d.ctx, made.error());
    return;
  }
  refresh_layer_library(d.lib);
  d.lib.rename = std::pair{*made, name};
  d.lib.rename_focus = true;
}

void import_paths(const LibraryDeps& d, const std::vector<fs::path>& paths) {
  uint64_t count = 0;
  std::optional<std::string> failure;
  for (const fs::path& path : paths) {
    if (io::library::has_extension(path, "quarrend")) {
      Result<io::ProjectLayers> read = io::load_project_layers(path);
      if (!read) {
        failure = read.error().to_string();
        continue;
      }
      const std::vector<core::ExportedLayer> layers = project_records(std::move(*read));
      std::vector<Bytes> known = bundled_signatures();
      for (Bytes& b : library_signatures(layers)) known.push_back(std::move(b));
      for (const core::ExportedLayer& layer : layers) {
        std::optional<Bytes> sig = layer_signature(layer);
        if (!sig || std::find(known.begin(), known.end(), *sig) != known.end()) continue;
        Result<fs::path> written = io::layer_library::save_entry_in(d.lib.dir, layer);
        if (!written) {
          failure = written.error().to_string();
          break;
        }
        known.push_back(std::move(*sig));
        ++count;
      }
      continue;
    }
    Result<core::ExportedLayer> layer = io::load_layer(path);
    if (!layer) {
      failure = layer.error().to_string();
      continue;
    }
    Result<fs::path> written = io::layer_library::save_entry_in(d.lib.dir, *layer);
    if (!written) {
      failure = written.error().to_string();
      continue;
    }
    ++count;
  }
  if (failure) {
    status(d.ctx, "layer_library.save_failed", *failure);
  } else {
    status(d.ctx, "layer_library.imported", std::to_string(count));
  }
  refresh_layer_library(d.lib);
}

void import_layers(const LibraryDeps& d) {
  // The files go into the library, whichever project is open when the picker answers.
  (void)d.ctx.services->pick_open_files_later(
      d.ctx.locale.get("layer_library.import").str(),
      {platform::FileFilter{d.ctx.locale.get("layer_library.filter_import").str(), {"quarrendl", "quarrend"}}},
      [d](std::vector<fs::path> paths) {
        if (!paths.empty()) import_paths(d, paths);
      });
}

void delete_pending(const LibraryDeps& d) {
  LayerLibraryState& lib = d.lib;
  const std::vector<fs::path> paths = std::move(lib.pending_delete);
  lib.pending_delete.clear();
  for (const fs::path& p : paths) {
    if (Status gone = io::layer_library::delete_item(p); !gone) save_failed(d.ctx, gone.error());
    if (lib.edit && io::library::within(lib.edit->path, p)) {
      drop_loaded(lib);
      lib.selected.reset();
    }
  }
  lib.multi.clear();
  refresh_layer_library(lib);
}

void clear_library(const LibraryDeps& d) {
  for (const Error& e : io::layer_library::clear_library()) save_failed(d.ctx, e);
  drop_loaded(d.lib);
  layer_lib_show_dir(d.lib, {});
}

std::string delete_body(const AppContext& ctx, const LayerLibraryState& lib) {
  if (lib.pending_delete.size() > 1) {
    return ctx.locale.getf("layer_library.delete_body_multi", {std::to_string(lib.pending_delete.size())});
  }
  std::string name;
  if (!lib.pending_delete.empty()) {
    const fs::path& p = lib.pending_delete.front();
    bool found = false;
    for (const auto& e : lib.layers) {
      if (e.path == p) {
        name = e.header.name;
        found = true;
        break;
      }
    }
    if (!found) {
      for (const auto& f : lib.folders) {
        if (f.path == p) {
          name = f.name;
          break;
        }
      }
    }
  }
  return ctx.locale.getf("layer_library.delete_body", {name});
}

}  // namespace quarrend::app::layer_library_window

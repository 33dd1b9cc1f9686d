#include "app/windows/schematic_library/ops.hpp"

#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "app/windows/schematic_library/model.hpp"
#include "core/project/terrain_project.hpp"
#include "core/text/utf8.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/asset_library/asset_library.hpp"
#include "io/project_file/library_paths.hpp"

namespace quarrend::app::schematic_library {

namespace fs = std::filesystem;

namespace {

void report(const LibraryDeps& d, const Error& error) {
  d.ctx.set_status(d.ctx.locale.getf("status.schem_error", {error.to_string()}));
}

// Forgets what the window cached about a path that moved, was renamed or is gone.
void forget(const LibraryDeps& d, const fs::path& path) {
  d.lib.schems.erase(path);
  drop_thumb(d.lib, path, d.textures);
}

// The object layer a target names, for writing; null when it cannot be reached now.
core::ObjectLayer* target_layer(const LibraryDeps& d, const LibraryTarget& target) {
  if (const auto* project = std::get_if<edit_target::Project>(&target)) {
    core::TerrainProject* p = d.ctx.project_mut();
    if (!p || project->index >= p->object_layers.size()) return nullptr;
    return &p->object_layers[project->index];
  }
  core::ExportedLayer* layer = d.library_layer.layer;
  return layer ? std::get_if<core::ObjectLayer>(&layer->kind) : nullptr;
}

std::string file_name_text(const fs::path& path) {
  const std::string name = path.filename().string();
  return utf8::is_valid(name) ? name : std::string();
}

}  // namespace

core::SchematicEntry library_schematic_entry(const LibraryEntry& entry) {
  core::SchematicEntry out;
  out.name = entry.name;
  out.source_path = utf8::lossy(entry.path.string());
  if (Result<core::Schematic> s = load_library_schematic(entry.path)) {
    out.schematic = std::make_shared<const core::Schematic>(std::move(*s));
  }
  out.weight = 1.0f;
  out.trunk_variation = core::TrunkVariation{false, 3};
  return out;
}

void import_schematics_to_library(const LibraryDeps& d) {
  if (!d.ctx.services) return;
  // The files go into the library, whichever project is open when the picker answers.
  (void)d.ctx.services->pick_open_files_later(
      d.ctx.locale.get("menu.import_schematics").str(),
      {platform::FileFilter{d.ctx.locale.get("file.filter_schem").str(), io::schems::supported_extensions()}},
      [d](std::vector<fs::path> paths) {
        if (!paths.empty()) import_paths(d, paths);
      });
}

void import_paths(const LibraryDeps& d, const std::vector<fs::path>& paths) {
  size_t imported = 0;
  for (const fs::path& path : paths) {
    // A file the library could not read would be counted as added and then never listed, and
    // refused only when placed: it is refused here, with the reader's reason.
    if (Result<core::Schematic> readable = io::schems::load_schematic_any(path); !readable) {
      Error why = readable.error();
      report(d, why.context(file_name_text(path)));
      continue;
    }
    Result<fs::path> done = io::asset_library::import_file(path, d.lib.dir);
    if (!done) {
      report(d, done.error());
      continue;
    }
    ++imported;
  }
  if (imported > 0) d.ctx.set_status(d.ctx.locale.getf("status.library_imported", {std::to_string(imported)}));
  refresh_library(d.lib, d.textures);
}

void add_to_layer(const LibraryDeps& d, const std::vector<size_t>& indexes) {
  if (!d.lib.target || indexes.empty()) return;
  const LibraryTarget target = *d.lib.target;
  for (size_t i : indexes) {
    if (i >= d.lib.entries.size()) continue;
    core::SchematicEntry entry = library_schematic_entry(d.lib.entries[i]);
    core::ObjectLayer* layer = target_layer(d, target);
    if (!layer) continue;
    layer->schematics.push_back(std::move(entry));
    d.ctx.layers_changed = true;
    if (std::holds_alternative<edit_target::Project>(target)) {
      d.ctx.dirty = true;
    } else if (d.library_layer.changed) {
      *d.library_layer.changed = true;
    }
  }
}

bool place(const LibraryDeps& d, size_t index) {
  if (index >= d.lib.entries.size() || d.lib.entries[index].is_folder) return false;
  const LibraryEntry& e = d.lib.entries[index];
  const std::string source = utf8::lossy(e.path.string());
  std::optional<uint64_t> chosen;
  if (d.ctx.project) {
    const std::vector<core::SchematicEntry>& placed = d.ctx.project->placed_schematics;
    for (size_t k = 0; k < placed.size() && !chosen; ++k) {
      if (placed[k].source_path == source) chosen = k;
    }
  }
  if (!chosen) {
    core::SchematicEntry entry = library_schematic_entry(e);
    core::TerrainProject* p = d.ctx.project_mut();
    if (!p) return false;
    p->placed_schematics.push_back(std::move(entry));
    chosen = p->placed_schematics.size() - 1;
  }
  if (d.choose_for_placing) d.choose_for_placing(*chosen);
  d.lib.open = false;
  d.for_placing = false;
  return true;
}

void create_folder(const LibraryDeps& d) {
  Result<fs::path> made = io::asset_library::create_folder(d.lib.dir, d.ctx.locale.get("library.new_folder").str());
  if (!made) {
    report(d, made.error());
    return;
  }
  refresh_library(d.lib, d.textures);
  d.lib.rename = std::pair{*made, made->filename().string()};
  d.lib.rename_focus = true;
}

void commit_rename(const LibraryDeps& d, const fs::path& path, const std::string& text) {
  d.lib.rename.reset();
  Result<fs::path> renamed = io::asset_library::rename_entry(path, text);
  if (!renamed) {
    report(d, renamed.error());
    return;
  }
  forget(d, path);
  refresh_library(d.lib, d.textures);
}

void move_entries(const LibraryDeps& d, const std::vector<fs::path>& paths, const fs::path& destination) {
  size_t moved = 0;
  for (const fs::path& path : paths) {
    Result<fs::path> to = io::asset_library::move_into_folder(path, destination);
    if (!to) {
      report(d, to.error());
      continue;
    }
    forget(d, path);
    d.lib.schems.erase(*to);
    ++moved;
  }
  if (moved > 0) refresh_library(d.lib, d.textures);
}

void convert(const LibraryDeps& d, const std::vector<size_t>& indexes, const std::string& extension) {
  std::vector<fs::path> sources;
  for (size_t i : indexes) {
    if (i >= d.lib.entries.size() || d.lib.entries[i].is_folder) continue;
    const fs::path& p = d.lib.entries[i].path;
    if (p.extension().string() != "." + extension) sources.push_back(p);
  }
  size_t written = 0;
  std::optional<std::string> failure;
  for (const fs::path& source : sources) {
    Result<core::Schematic> schematic = io::schems::load_schematic_any(source);
    if (!schematic) {
      failure = d.ctx.locale.getf("status.schem_error", {schematic.error().to_string()});
      continue;
    }
    // The first free name: the writers replace an existing file, and the user's own file of
    // that name must survive.
    const fs::path target = io::library::free_name(source.parent_path(), source.stem().string(), extension);
    Status saved;
    if (extension == "bp") {
      const std::optional<Bytes> png = render_schem_thumbnail_png(d.gpu, *schematic);
      saved = io::schems::save_blueprint_with_thumbnail(*schematic, target,
                                                        png ? std::optional<ByteSpan>(*png) : std::nullopt);
    } else {
      saved = io::schems::save_schematic_any(*schematic, target);
    }
    if (!saved) {
      failure = d.ctx.locale.getf("status.schem_error", {saved.error().to_string()});
      continue;
    }
    ++written;
  }
  if (written > 0) {
    refresh_library(d.lib, d.textures);
    d.ctx.set_status(written == 1 ? d.ctx.locale.getf("status.schem_converted", {extension})
                                  : d.ctx.locale.getf("status.schems_converted", {std::to_string(written), extension}));
  } else if (failure) {
    d.ctx.set_status(*failure);
  }
}

void confirm_delete(const LibraryDeps& d) {
  const std::vector<fs::path> paths = d.lib.pending_delete.value_or(std::vector<fs::path>{});
  for (const fs::path& path : paths) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
      fs::remove_all(path, ec);
    } else {
      fs::remove(path, ec);
    }
    if (ec) report(d, io::library::fs_error(ec.value(), path));
    forget(d, path);
  }
  d.lib.selected.reset();
  d.lib.multi.clear();
  refresh_library(d.lib, d.textures);
  d.lib.pending_delete.reset();
}

void carry_out(const LibraryDeps& d, LibraryRequests& req) {
  SchematicLibraryState& lib = d.lib;
  if (req.select) apply_select(lib, *req.select);
  if (req.import_schematics) import_schematics_to_library(d);
  if (req.import_models && d.open_model_import) d.open_model_import();
  if (req.import_image && d.open_image_import) d.open_image_import(lib.dir);
  if (req.add_to_layer) add_to_layer(d, *req.add_to_layer);
  if (req.place) place(d, *req.place);
  if (req.remove) lib.pending_delete = std::move(*req.remove);
  if (req.navigate) {
    library_navigate(lib, std::move(*req.navigate), d.textures);
  } else if (req.history_step) {
    history_step(lib, *req.history_step, d.textures);
  }
  if (req.create_folder) create_folder(d);
  if (req.start_rename) {
    lib.rename = std::move(req.start_rename);
    lib.rename_focus = true;
  }
  if (req.cancel_rename) lib.rename.reset();
  if (req.commit_rename) commit_rename(d, req.commit_rename->first, req.commit_rename->second);
  if (req.move_entries) move_entries(d, req.move_entries->first, req.move_entries->second);
  if (req.convert) convert(d, req.convert->first, req.convert->second);
  if (req.close) lib.open = false;
}

std::string delete_question(const AppContext& ctx, const std::vector<fs::path>& paths) {
  if (paths.size() == 1) return ctx.locale.getf("library.confirm_delete", {file_name_text(paths.front())});
  return ctx.locale.getf("library.confirm_delete_multi", {std::to_string(paths.size())});
}

std::vector<std::string> delete_list(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  if (paths.size() <= 1) return out;
  for (const fs::path& p : paths) out.push_back(file_name_text(p));
  return out;
}

}  // namespace quarrend::app::schematic_library

#include "app/panels/layers_editors/schematic_import.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/text/utf8.hpp"
#include "io/import/schematic/load_any.hpp"

namespace quarrend::app::layers_editors {
namespace {

// The object layer a request names, for writing; null when it names none the interface may change.
core::ObjectLayer* target_layer(AppContext& ctx, const LayerEditTarget& target, const LibraryEntry& library) {
  const auto* project = std::get_if<edit_target::Project>(&target);
  if (!project) return library.layer ? std::get_if<core::ObjectLayer>(&library.layer->kind) : nullptr;
  core::TerrainProject* p = ctx.project_mut();
  if (!p || project->index >= p->object_layers.size()) return nullptr;
  return &p->object_layers[project->index];
}

}  // namespace

core::SchematicEntry imported_entry(const std::filesystem::path& path, core::Schematic schematic) {
  const std::string stem = path.stem().string();
  core::SchematicEntry entry;
  entry.name = stem.empty() || !utf8::is_valid(stem) ? std::string("schematic") : stem;
  entry.source_path = utf8::lossy(path.string());
  entry.weight = 1.0f;
  entry.trunk_variation = core::TrunkVariation{false, 3};
  entry.schematic = std::make_shared<const core::Schematic>(std::move(schematic));
  return entry;
}

std::string imported_status(const AppContext& ctx, const core::SchematicEntry& entry) {
  const std::array<uint16_t, 3> size = entry.schematic->size;
  return ctx.locale.getf("status.schem_imported",
                         {entry.name, std::to_string(size[0]), std::to_string(size[1]), std::to_string(size[2])});
}

namespace {

void import_files(AppContext& ctx, const LayerEditTarget& target, const std::string& name,
                  const std::function<LibraryEntry()>& library, const SchematicLoader& load,
                  const std::vector<std::filesystem::path>& paths) {
  size_t imported = 0;
  for (const std::filesystem::path& path : paths) {
    Result<core::Schematic> schematic = load(path);
    if (!schematic) {
      ctx.set_status(ctx.locale.getf("status.schem_error", {schematic.error().to_string()}));
      continue;
    }
    // Found again for every file, and checked to be the layer the import was asked for: the
    // picker ran beside the frames, in which layers may have moved.
    const LibraryEntry entry = library();
    core::ObjectLayer* layer = target_layer(ctx, target, entry);
    if (!layer || layer->name != name) return;
    core::SchematicEntry added = imported_entry(path, std::move(*schematic));
    ctx.set_status(imported_status(ctx, added));
    layer->schematics.push_back(std::move(added));
    ++imported;
    // A library layer's change is marked on its entry, which the library writes back to its file;
    // the project is untouched.
    if (std::holds_alternative<edit_target::Project>(target)) {
      ctx.layers_changed = true;
      ctx.dirty = true;
    } else if (entry.changed) {
      *entry.changed = true;
    }
  }
  // Several files: the count says what the last file's own line cannot.
  if (imported > 1) {
    const std::string count = std::to_string(imported);
    ctx.set_status(ctx.locale.getf("status.schems_imported", {count}));
  }
}

}  // namespace

void run_schematic_import(AppContext& ctx, LayerEditors& editors, std::function<LibraryEntry()> library,
                          const SchematicLoader& load) {
  const LayerEditTarget target = std::move(*editors.schematic_import);
  editors.schematic_import.reset();
  const core::ObjectLayer* asked = target_layer(ctx, target, library());
  if (!asked) return;
  std::vector<std::string> extensions = io::schems::supported_extensions();
  (void)ctx.services->pick_open_files_later(
      ctx.locale.get("menu.import_schematics").str(),
      {platform::FileFilter{ctx.locale.get("file.filter_schem").str(), std::move(extensions)}},
      for_this_document(ctx, [&ctx, target, name = asked->name, library = std::move(library),
                              load](std::vector<std::filesystem::path> paths) {
        import_files(ctx, target, name, library, load, paths);
      }));
}

}  // namespace quarrend::app::layers_editors

// Opening the import window and importing its result into the schematic library.
#include "app/windows/model_import/ops.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/text/utf8.hpp"
#include "io/models/model_format.hpp"

namespace quarrend::app::model_import {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kImageExtensions = {"png", "jpg", "jpeg", "bmp", "gif", "tga", "tif", "tiff", "webp"};

void report(AppContext& ctx, const Error& error) {
  ctx.set_status(ctx.locale.getf("status.schem_error", {error.to_string()}));
}

// The picker's answer, which may come frames later, goes to `then` when a file was chosen. What
// it opens goes into the library, whichever project is open then.
void pick(AppContext& ctx, std::string_view title_key, std::string_view filter_key, std::vector<std::string> extensions,
          std::function<void(const fs::path&)> then) {
  if (!ctx.services) return;
  const platform::FileFilter filter{ctx.locale.get(filter_key).str(), std::move(extensions)};
  (void)ctx.services->pick_open_file_later(ctx.locale.get(title_key).str(), {filter},
                                           [then = std::move(then)](std::optional<fs::path> path) {
                                             if (path) then(*path);
                                           });
}

void open_model_file(const OpenDeps& d, const fs::path& folder, const fs::path& path) {
  Result<io::models::Mesh> mesh = io::models::load_model_any(path);
  if (!mesh) {
    report(d.ctx, mesh.error());
    return;
  }
  if (d.show_mesh) d.show_mesh(*mesh);
  d.slot = model_state(path, folder, std::move(*mesh), d.now);
}

void open_image_file(const OpenDeps& d, const fs::path& folder, const fs::path& path) {
  Result<ImportImage> image = io::images::load_image_any(path);
  if (!image) {
    report(d.ctx, image.error());
    return;
  }
  d.slot = image_state(path, folder, std::move(*image), d.now);
}

}  // namespace

void open_model(const OpenDeps& d, const fs::path& folder) {
  pick(d.ctx, "menu.import_models", "file.filter_model", io::models::supported_extensions(),
       [d, folder](const fs::path& path) { open_model_file(d, folder, path); });
}

void open_image(const OpenDeps& d, const fs::path& folder) {
  pick(d.ctx, "library.import_image", "file.filter_image", kImageExtensions,
       [d, folder](const fs::path& path) { open_image_file(d, folder, path); });
}

std::string import_name(const fs::path& source) {
  const std::string stem = source.stem().native();
  return utf8::is_valid(stem) ? stem : std::string("model");
}

void import_into_library(const ModelImportState& state, const ImportDeps& d) {
  std::optional<core::Schematic> made;
  if (!state.preview) {
    Result<core::Schematic> voxelized = voxelize(state);
    if (!voxelized) {
      report(d.ctx, voxelized.error());
      return;
    }
    made = std::move(*voxelized);
  }
  const core::Schematic& structure = state.preview ? *state.preview : *made;
  const std::optional<Bytes> png = d.thumbnail ? d.thumbnail(structure) : std::nullopt;
  Result<fs::path> written = io::asset_library::save_voxelized_in(
      state.target_folder, structure, import_name(state.source_file),
      png ? std::optional<ByteSpan>(*png) : std::nullopt, d.writer);
  if (!written) {
    report(d.ctx, written.error());
    return;
  }
  d.ctx.set_status(d.ctx.locale.getf("status.library_imported", {"1"}));
  if (d.lib.dir == state.target_folder) {
    if (d.refresh_library) d.refresh_library();
  } else if (d.library_navigate) {
    d.library_navigate(state.target_folder);
  }
  const fs::path target = written->lexically_normal();
  for (size_t i = 0; i < d.lib.entries.size(); ++i) {
    if (d.lib.entries[i].path.lexically_normal() != target) continue;
    d.lib.selected = i;
    d.lib.multi = {i};
    break;
  }
}

}  // namespace quarrend::app::model_import

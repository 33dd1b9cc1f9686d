// The agent tools that bring outside files in: a WorldPainter world as a new project and a client
// jar or resource pack as a block source (both through the windows' own job starts, answered when
// the job ends), and a schematic, model or picture stored in the schematic library (answered at
// once; models and pictures voxelized first). UI thread only.
//
// Sections: shared readers · import_world · import_blocks · library_import · the rows.
#include "mcp/app/handlers.hpp"
#include "mcp/app/imports.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/agent/door/door.hpp"
#include "app/views/object_previews/object_previews.hpp"
#include "app/windows/schematic_library/thumbnails.hpp"
#include "app/windows/worldpainter_import/state.hpp"
#include "core/codec/fixed.hpp"
#include "io/image/load_image_any.hpp"
#include "io/import/asset_library/asset_library.hpp"
#include "io/models/model_format.hpp"
#include "io/voxelizer/voxelizer.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"
#include "render/render_state.hpp"

namespace quarrend::mcp {

// ---- shared readers -------------------------------------------------------------------------------

namespace imports {

Result<std::filesystem::path> source_path(const core::json::Value& a) {
  const std::optional<std::string> text = args::path_arg(a);
  if (!text) return Error::other("Missing field 'path'.");
  std::filesystem::path path(*text);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Error::other("File not found: " + *text);
  return path;
}

std::string extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty()) return {};
  ext.erase(0, 1);
  if (!core::fixed::is_valid_utf8(ext)) return {};
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace imports

namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Value;

McpReply error(std::string text) { return McpReply(std::move(text)); }

template <size_t N>
bool one_of(const std::string& ext, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// The path's part as UTF-8 text, or `fallback` when it is empty or not UTF-8.
std::string utf8_or(const std::filesystem::path& part, std::string_view fallback) {
  std::string text = part.string();
  if (text.empty() || !core::fixed::is_valid_utf8(text)) return std::string(fallback);
  return text;
}

// ---- import_world -----------------------------------------------------------------------------------

McpOutcome import_world(const AgentDoor& door, const Value& a) {
  if (door.ctx.jobs.wp_import) return app::mcp_busy();
  Result<std::filesystem::path> path = imports::source_path(a);
  if (!path) return error(path.error().to_string());
  app::WpImportDialog request;
  request.name = utf8_or(path->filename(), "world");
  request.path = std::move(*path);
  request.options.materials = args::row_flag(a, "materials");
  request.options.ground_covers = args::row_flag(a, "ground_covers");
  request.options.objects = args::row_flag(a, "objects");
  request.options.annotations = args::row_flag(a, "annotations");
  request.options.biomes = args::row_flag(a, "biomes");
  door.start_wp_import(request);
  return app::McpDeferred{app::McpJob::WorldImport};
}

// ---- import_blocks ----------------------------------------------------------------------------------

McpOutcome import_blocks(const AgentDoor& door, const Value& a) {
  if (door.ctx.jobs.source_import) return app::mcp_busy();
  Result<std::filesystem::path> path = imports::source_path(a);
  if (!path) return error(path.error().to_string());
  const std::string ext = imports::extension(*path);
  if (ext == "jar") {
    door.start_jar_import(std::move(*path));
  } else if (ext == "zip") {
    door.start_pack_import(std::move(*path));
  } else {
    return error("Unsupported format: ." + ext + " (jar or zip)");
  }
  if (!door.ctx.jobs.source_import) return error("Cannot read the block list of this file.");
  return app::McpDeferred{app::McpJob::BlockImport};
}

// ---- library_import ---------------------------------------------------------------------------------

constexpr std::array<std::string_view, 3> kSchematicExts = {"bp", "schem", "litematic"};
// The voxel grid without a "resolution": a model's and a picture's (the row describes both).
constexpr int64_t kModelResolution = 8;
constexpr int64_t kModelResolutionMax = 1024;
constexpr int64_t kImageResolution = 64;
constexpr std::array<std::string_view, 2> kModelExts = {"obj", "glb"};
constexpr std::array<std::string_view, 9> kImageExts = {"png", "jpg",  "bmp",  "gif", "tga",
                                                        "tif", "jpeg", "tiff", "webp"};

// Every component an ordinary name: no root or drive, no "..", no leading ".".
bool plain_relative(const std::filesystem::path& folder) {
  if (folder.has_root_name() || folder.has_root_directory()) return false;
  bool first = true;
  for (const std::filesystem::path& part : folder) {
    const std::string name = part.string();
    if (name == ".." || (first && name == ".")) return false;
    first = false;
  }
  return true;
}

// The stored file as the placing tools take it: relative to the library with "/" separators, or
// the full path when it lies elsewhere or the library has no folder.
std::string library_relative(const std::filesystem::path& stored) {
  std::string text = stored.string();
  if (const std::optional<std::filesystem::path> root = io::asset_library::root()) {
    const std::filesystem::path relative = stored.lexically_relative(*root);
    const auto first = relative.begin();
    if (!relative.empty() && first != relative.end() && *first != "..") text = relative.generic_string();
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

McpOutcome library_import(const AgentDoor& door, const Value& a) {
  Result<std::filesystem::path> path = imports::source_path(a);
  if (!path) return error(path.error().to_string());
  const std::filesystem::path folder(args::row_text(a, "folder"));
  if (!plain_relative(folder)) return error("Path is outside the library.");
  const std::string ext = imports::extension(*path);
  const std::string name = utf8_or(path->stem(), "model");
  const bool colors = args::row_flag(a, "colors");

  std::filesystem::path stored;
  if (one_of(ext, kSchematicExts)) {
    Result<std::filesystem::path> copied = io::asset_library::import_file(*path, folder);
    if (!copied) return error("Cannot copy: " + copied.error().to_string());
    stored = std::move(*copied);
  } else {
    Result<core::Schematic> voxels = Error::other("no voxels");
    if (one_of(ext, kModelExts)) {
      Result<io::models::Mesh> mesh = io::models::load_model_any(*path);
      if (!mesh) return error("Cannot read model: " + mesh.error().to_string());
      // A model's grid is bounded tighter than a picture's: the row's range is the picture's.
      const auto resolution = static_cast<uint32_t>(
          std::clamp<int64_t>(args::row_opt_int(a, "resolution").value_or(kModelResolution), 1, kModelResolutionMax));
      voxels = io::voxelizer::voxelize_mesh(*mesh, resolution, colors);
    } else if (one_of(ext, kImageExts)) {
      Result<io::images::LoadedImage> image = io::images::load_image_any(*path);
      if (!image) return error("Cannot read image: " + image.error().to_string());
      const auto resolution = static_cast<uint32_t>(args::row_opt_int(a, "resolution").value_or(kImageResolution));
      io::voxelizer::ImageMode mode = io::voxelizer::ImageMode::Flat;
      const std::string asked = args::row_text(a, "image_mode");
      if (asked == "upright") {
        mode = io::voxelizer::ImageMode::Upright;
      } else if (asked != "flat") {
        return error("Unknown image_mode: " + asked + " (flat or upright)");
      }
      voxels = io::voxelizer::voxelize_image(*image, resolution, mode, colors);
    } else {
      return error("Unsupported format: ." + ext + " (schematic, 3D model or image)");
    }
    if (!voxels) return error("Cannot voxelize: " + voxels.error().to_string());
    const app::schematic_library::ThumbGpu gpu{door.render_state ? &*door.render_state : nullptr,
                                               door.previews.snapshot ? &*door.previews.snapshot : nullptr};
    const std::optional<Bytes> thumbnail = app::schematic_library::render_schem_thumbnail_png(gpu, *voxels);
    std::optional<ByteSpan> thumb_bytes;
    if (thumbnail) thumb_bytes = ByteSpan(*thumbnail);
    Result<std::filesystem::path> saved = io::asset_library::save_voxelized_in(folder, *voxels, name, thumb_bytes);
    if (!saved) return error("Cannot save: " + saved.error().to_string());
    stored = std::move(*saved);
  }
  door.refresh_library();
  return app::mcp_ok("Stored in the library: " + library_relative(stored) +
                     " (pass it to layer_add_schematic or object_place).");
}

}  // namespace

// ---- the handlers the catalogue names ---------------------------------------------------------------------------------------

namespace tools {

app::McpOutcome import_world(const app::AgentDoor& door, const core::json::Value& args) { return mcp::import_world(door, args); }
app::McpOutcome import_blocks(const app::AgentDoor& door, const core::json::Value& args) { return mcp::import_blocks(door, args); }
app::McpOutcome library_import(const app::AgentDoor& door, const core::json::Value& args) { return mcp::library_import(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp

#include "app/kit/settings/options.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <system_error>

#include "app/kit/settings/settings_file.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/codec/json_parser.hpp"
#include "core/platform/file.hpp"
#include "core/platform/log.hpp"
#include "core/text/utf8.hpp"
#include "core/platform/version.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

// Far beyond any real options file; a larger one is refused rather than read.
constexpr uint64_t kMaxOptionsBytes = 16u << 20;

// The built-in defaults. Keys it lacks take their absent-key values when it is read.
constexpr std::string_view kDefaultsDocument = R"json({
  "brush_radius": 64,
  "brush_radius_max": 256,
  "brush_rotation": 0.0,
  "brush_rotation_random": false,
  "brush_intensity": 100.0,
  "erosion_strength": 0.5,
  "erosion_smoothing": 0.0,
  "erosion_concavity": 0.0,
  "erosion_deposition": 0.0,
  "lod_quality": "Medium",
  "object_render": "ColorBillboard",
  "cover_render": "Model",
  "cover_distance": 400.0,
  "blocky_distance": 0.0,
  "move_speed": 100.0,
  "fov": 70.0,
  "show_contours": true,
  "show_block_textures": true,
  "contour_step": 10,
  "show_grid": true,
  "grid_step": 128,
  "show_debug_overlay": false,
  "show_spawn": false,
  "billboard_distance": 400.0,
  "sun_azimuth": 225.0,
  "sun_time": 0,
  "theme": "dark",
  "autosave_enabled": false,
  "autosave_interval_secs": 600,
  "autosave_backup_enabled": false,
  "autosave_max_backups": 3,
  "undo_max_steps": 100,
  "show_3d_view": true,
  "show_fov_view": true,
  "generator": "void",
  "show_minimap": true,
  "show_tools_panel": false,
  "layer_view_grid": true,
  "nodes_preview_quality": 4,
  "layer_cat_shown": [true, true, true, true, true, true, true, true, true],
  "telemetry_enabled": true,
  "show_view_points": false,
  "show_move_speed": true,
  "show_fov_slider": false,
  "show_compass": true,
  "show_axes": false
})json";

json::ParseOptions parse_options() {
  json::ParseOptions o;
  o.duplicates = json::Duplicates::Refuse;
  o.max_bytes = kMaxOptionsBytes;
  return o;
}

std::optional<fs::path> options_path() {
  const auto dir = core::app_dirs::app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "options.json";
}

// "Exists" for the start-up filter: the path's metadata can be read.
bool metadata_readable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The range of "autosave_max_backups" the preferences offer.
constexpr uint64_t kMinBackups = 1;
constexpr uint64_t kMaxBackups = 10;

void drop_missing_files(Options& o) {
  std::erase_if(o.recent_files, [](const std::string& p) { return !metadata_readable(p); });
  std::erase_if(o.image_overlays, [](const SavedOverlay& ov) { return !metadata_readable(ov.path); });
}

// JSON text must be UTF-8. A path that is not cannot be written faithfully and is left out; any
// other text is written with its invalid bytes replaced by U+FFFD, so the file always reads back.
Options writable_copy(const Options& source, std::vector<std::string>* notes) {
  Options o = source;
  auto note = [&](std::string text) {
    if (notes) notes->push_back(std::move(text));
  };
  auto drop_path = [&](std::optional<std::string>& p, std::string_view key) {
    if (p && !utf8::is_valid(*p)) {
      note(std::string(key) + " not saved: the path is not valid UTF-8");
      p.reset();
    }
  };
  auto repair = [&](std::string& s, std::string_view key) {
    if (utf8::is_valid(s)) return;
    s = utf8::lossy(s);
    note(std::string(key) + " saved with invalid UTF-8 bytes replaced");
  };
  auto repair_opt = [&](std::optional<std::string>& s, std::string_view key) {
    if (s) repair(*s, key);
  };
  drop_path(o.export_path, "export_path");
  drop_path(o.heightmap_path, "heightmap_path");
  const size_t overlays = o.image_overlays.size();
  std::erase_if(o.image_overlays, [](const SavedOverlay& ov) { return !utf8::is_valid(ov.path); });
  if (o.image_overlays.size() != overlays) {
    note(std::to_string(overlays - o.image_overlays.size()) +
         " image overlay(s) not saved: the image path is not valid UTF-8");
  }
  repair(o.annotation_text, "annotation_text");
  repair_opt(o.locale, "locale");
  repair_opt(o.export_version, "export_version");
  if (o.generator) {
    if (auto* custom = std::get_if<core::worldgen::WorldGenerator::Custom>(&o.generator->kind)) {
      repair(custom->layers, "generator");
    }
  }
  for (std::string& r : o.recent_files) repair(r, "recent_files");
  for (core::SourceRef& s : o.texture_sources) repair(s.id, "texture_sources");
  repair(o.theme, "theme");
  repair(o.layer_filter, "layer_filter");
  repair_opt(o.last_changelog_version, "last_changelog_version");
  repair_opt(o.skipped_update_version, "skipped_update_version");
  return o;
}

}  // namespace

std::string default_theme() { return "dark"; }

std::string_view default_options_document() { return kDefaultsDocument; }

Result<GeneratorChoice> de_generator(json::Value&& v, const json::ReadContext& ctx) {
  if (v.is_null()) return GeneratorChoice();
  // A boolean is never a WorldGenerator form: it is the older switch.
  if (v.is_bool()) {
    if (v.as_bool()) return GeneratorChoice(core::worldgen::WorldGenerator{core::worldgen::WorldGenerator::Void{}});
    return GeneratorChoice(core::worldgen::WorldGenerator{core::worldgen::WorldGenerator::Vanilla{}});
  }
  QRN_TRY(core::worldgen::WorldGenerator g, core::rec::from_json_value<core::worldgen::WorldGenerator>(std::move(v), ctx));
  return GeneratorChoice(std::move(g));
}

Options Options::defaults() {
  static const Options built_in = [] {
    Result<Options> r = from_json_text(kDefaultsDocument);
    assert(r && "the built-in defaults document must read");
    return r ? std::move(r).value() : Options{};
  }();
  return built_in;
}

Result<Options> Options::from_json_text(std::string_view text) {
  json::ReadContext ctx;
  ctx.positions = true;
  return core::rec::from_json_text<Options>(text, parse_options(), ctx);
}

std::string Options::to_json_text(std::vector<std::string>* dropped) const {
  const Options copy = writable_copy(*this, dropped);
  std::string out;
  json::Writer w(out, json::Style::Pretty);
  core::rec::write_json(w, copy);
  return out;
}

Options Options::load_or_default() {
  const auto path = options_path();
  if (!path) return defaults();
  // A save still on its way to the disk is what the file holds.
  settings_file::flush();

  std::error_code ec;
  const fs::file_status status = fs::status(*path, ec);
  if (status.type() == fs::file_type::not_found) {
    // First start: the built-in defaults, acknowledged for this release, written at once.
    Options o = defaults();
    o.last_changelog_version = std::string(core::kVersion);
    o.save();
    return o;
  }

  Result<Bytes> bytes = ec ? Result<Bytes>(Error::from_errno(ec.value(), "examining " + path->string()))
                           : settings_file::read(*path, kMaxOptionsBytes);
  Result<Options> read = Error::other("unread");
  if (!bytes) {
    read = bytes.error();
  } else {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    read = utf8::is_valid(text) ? from_json_text(text) : Result<Options>(Error::invalid_data("not valid UTF-8"));
  }
  if (!read) {
    settings_file::keep_aside(*path, bytes, "[options] " + path->string() + " could not be used (" +
                                                read.error().to_string() + "); running on the built-in defaults");
    return defaults();
  }
  Options o = std::move(read).value();
  drop_missing_files(o);
  // The preferences offer 1 to 10 backups; a file asking for more would make every save rotate
  // that many names (2^64 - 1 never finishes).
  o.autosave_max_backups = std::clamp<uint64_t>(o.autosave_max_backups, kMinBackups, kMaxBackups);
  return o;
}

void Options::save() const {
  const auto path = options_path();
  if (!path) return;
  std::vector<std::string> dropped;
  std::string text = to_json_text(&dropped);
  for (const std::string& d : dropped) core::log::info("[options] " + d);
  settings_file::write_later(*path, std::move(text), "[options] options.json");
}

void Options::reset() {
  *this = defaults();
  last_changelog_version = std::string(core::kVersion);
}

void Options::push_recent(const fs::path& path) {
  std::string text = utf8::lossy(path.native());
  std::erase(recent_files, text);
  recent_files.insert(recent_files.begin(), std::move(text));
  if (recent_files.size() > kMaxRecent) recent_files.resize(kMaxRecent);
}

}  // namespace quarrend::app

namespace quarrend::core::rec {

void Json<app::GeneratorChoice>::write(json::Writer& w, const app::GeneratorChoice& v) {
  if (!v) {
    w.null();
    return;
  }
  Json<core::worldgen::WorldGenerator>::write(w, *v);
}

json::Value Json<app::GeneratorChoice>::to_value(const app::GeneratorChoice& v) {
  return v ? Json<core::worldgen::WorldGenerator>::to_value(*v) : json::Value();
}

Result<app::GeneratorChoice> Json<app::GeneratorChoice>::read(json::Value&& v, const ReadContext& ctx) {
  return app::de_generator(std::move(v), ctx);
}

}  // namespace quarrend::core::rec

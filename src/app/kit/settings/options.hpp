// The per-user preferences and remembered choices, stored as "options.json" in the data folder:
// one pretty-printed JSON object whose keys follow the field order below.
//
// Reading is strict: the whole text must be one JSON value, a known key may occur once, every
// value must have its key's type and range, and eleven keys are required. Unknown keys are
// skipped (and vanish at the next save); missing optional keys take the values of the member
// initialisers below, which are therefore the absent-key values, not the built-in defaults (those
// come from a JSON document of their own, read through the same reader).
//
// Writing goes through a temporary file renamed over the target, so a crash never leaves a torn
// file; it runs on the settings thread, and reading waits for the writes asked before it. A file that cannot be read or is rejected is kept aside as "options.json.bad" and logged
// before the program runs on the built-in defaults. A value that cannot be written (a path that is
// not valid UTF-8) is left out and logged; the other settings are still saved.
//
// The record is owned by the application object and used on the interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record.hpp"
#include "core/codec/record_json.hpp"
#include "core/options/block_source_ref.hpp"
#include "core/options/render_options.hpp"
#include "core/result.hpp"
#include "core/worldgen/world_generator.hpp"

namespace quarrend::app {

// One saved image overlay of the 2D view; all eight keys required.
struct SavedOverlay {
  std::string path;  // the overlay's image file
  float cx = 0.0f;   // centre on the map
  float cz = 0.0f;
  float sx = 0.0f;   // size along x and z
  float sz = 0.0f;
  float rot = 0.0f;
  float transparency = 0.0f;
  bool visible = false;

  static constexpr std::string_view kRecordName = "SavedOverlay";
  template <class F>
  static void fields(F&& f) {
    f("path", &SavedOverlay::path, core::rec::required);
    f("cx", &SavedOverlay::cx, core::rec::required);
    f("cz", &SavedOverlay::cz, core::rec::required);
    f("sx", &SavedOverlay::sx, core::rec::required);
    f("sz", &SavedOverlay::sz, core::rec::required);
    f("rot", &SavedOverlay::rot, core::rec::required);
    f("transparency", &SavedOverlay::transparency, core::rec::required);
    f("visible", &SavedOverlay::visible, core::rec::required);
  }
  friend bool operator==(const SavedOverlay&, const SavedOverlay&) = default;
};

// The last level generator chosen for export. Behaves as an optional WorldGenerator; its own type
// only because the options file also accepts an older boolean form (true: void, false: vanilla).
struct GeneratorChoice : std::optional<core::worldgen::WorldGenerator> {
  using std::optional<core::worldgen::WorldGenerator>::optional;
  using std::optional<core::worldgen::WorldGenerator>::operator=;
  bool empty() const { return !has_value(); }  // left out of the file when absent
  friend bool operator==(const GeneratorChoice& a, const GeneratorChoice& b) {
    using Base = std::optional<core::worldgen::WorldGenerator>;
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

struct Options {
  uint64_t brush_radius = 0;             // required
  uint64_t brush_radius_max = 256;
  float brush_rotation = 0.0f;           // required
  bool brush_rotation_random = false;
  float brush_intensity = 0.0f;          // required
  uint64_t annotation_color = 0;
  uint64_t annotation_shape = 0;
  uint64_t select_shape = 0;
  float annotation_font_size = 16.0f;
  std::string annotation_text;
  float erosion_strength = 0.5f;
  float erosion_smoothing = 0.0f;
  float erosion_concavity = 0.0f;
  float erosion_deposition = 0.0f;
  core::LodQuality lod_quality = core::LodQuality::Low;  // required
  core::ObjectRender object_render = core::ObjectRender::Color;
  core::CoverRender cover_render = core::CoverRender::Model;
  float cover_distance = 400.0f;
  float blocky_distance = 0.0f;          // required
  float move_speed = 100.0f;
  float fov = 70.0f;
  bool show_block_textures = false;
  bool show_contours = false;            // required
  int16_t contour_step = 0;              // required
  bool show_grid = false;                // required
  uint64_t grid_step = 0;                // required
  bool show_debug_overlay = false;       // required
  bool show_spawn = false;
  bool show_view_points = false;
  bool show_move_speed = true;
  bool show_fov_slider = false;
  bool show_compass = true;
  bool show_axes = false;
  bool show_image_overlays = true;
  bool show_tools_overlay = true;
  bool show_render_settings = false;
  bool show_tools_panel = false;
  float billboard_distance = 400.0f;
  float sun_azimuth = 0.0f;              // required
  uint32_t sun_time = 0;
  std::optional<std::string> locale;     // chosen language; absent: the system's
  std::optional<std::string> export_path;     // a path, held as its bytes
  std::optional<std::string> heightmap_path;  // a path, held as its bytes
  std::optional<std::string> export_version;
  GeneratorChoice generator;
  std::vector<std::string> recent_files;  // most recent first, at most kMaxRecent
  std::vector<SavedOverlay> image_overlays;
  std::vector<core::SourceRef> texture_sources;
  std::string theme = "dark";
  bool autosave_enabled = false;
  uint64_t autosave_interval_secs = 600;
  bool autosave_backup_enabled = false;
  uint64_t autosave_max_backups = 3;
  uint64_t undo_max_steps = 100;
  bool show_3d_view = true;
  bool show_fov_view = true;
  bool show_minimap = true;
  bool show_nodes_panel = true;
  bool layer_view_grid = true;
  std::string layer_filter;
  std::array<bool, 9> layer_cat_shown = {true, true, true, true, true, true, true, true, true};
  bool show_selection_overlay = true;
  uint32_t nodes_preview_quality = 4;
  bool telemetry_enabled = true;
  bool mcp_enabled = false;
  uint16_t mcp_port = 25577;
  std::optional<std::string> last_changelog_version;
  std::optional<std::string> skipped_update_version;

  static constexpr size_t kMaxRecent = 5;

  static constexpr std::string_view kRecordName = "Options";
  template <class F>
  static void fields(F&& f) {
    using core::rec::defaulted;
    using core::rec::omit_empty;
    using core::rec::required;
    f("brush_radius", &Options::brush_radius, required);
    f("brush_radius_max", &Options::brush_radius_max, defaulted);
    f("brush_rotation", &Options::brush_rotation, required);
    f("brush_rotation_random", &Options::brush_rotation_random, defaulted);
    f("brush_intensity", &Options::brush_intensity, required);
    f("annotation_color", &Options::annotation_color, defaulted);
    f("annotation_shape", &Options::annotation_shape, defaulted);
    f("select_shape", &Options::select_shape, defaulted);
    f("annotation_font_size", &Options::annotation_font_size, defaulted);
    f("annotation_text", &Options::annotation_text, defaulted);
    f("erosion_strength", &Options::erosion_strength, defaulted);
    f("erosion_smoothing", &Options::erosion_smoothing, defaulted);
    f("erosion_concavity", &Options::erosion_concavity, defaulted);
    f("erosion_deposition", &Options::erosion_deposition, defaulted);
    f("lod_quality", &Options::lod_quality, required);
    f("object_render", &Options::object_render, defaulted);
    f("cover_render", &Options::cover_render, defaulted);
    f("cover_distance", &Options::cover_distance, defaulted);
    f("blocky_distance", &Options::blocky_distance, required);
    f("move_speed", &Options::move_speed, defaulted);
    f("fov", &Options::fov, defaulted);
    f("show_block_textures", &Options::show_block_textures, defaulted);
    f("show_contours", &Options::show_contours, required);
    f("contour_step", &Options::contour_step, required);
    f("show_grid", &Options::show_grid, required);
    f("grid_step", &Options::grid_step, required);
    f("show_debug_overlay", &Options::show_debug_overlay, required);
    f("show_spawn", &Options::show_spawn, defaulted);
    f("show_view_points", &Options::show_view_points, defaulted);
    f("show_move_speed", &Options::show_move_speed, defaulted);
    f("show_fov_slider", &Options::show_fov_slider, defaulted);
    f("show_compass", &Options::show_compass, defaulted);
    f("show_axes", &Options::show_axes, defaulted);
    f("show_image_overlays", &Options::show_image_overlays, defaulted);
    f("show_tools_overlay", &Options::show_tools_overlay, defaulted);
    f("show_render_settings", &Options::show_render_settings, defaulted);
    f("show_tools_panel", &Options::show_tools_panel, defaulted);
    f("billboard_distance", &Options::billboard_distance, defaulted);
    f("sun_azimuth", &Options::sun_azimuth, required);
    f("sun_time", &Options::sun_time, defaulted);
    f("locale", &Options::locale, omit_empty);
    f("export_path", &Options::export_path, omit_empty);
    f("heightmap_path", &Options::heightmap_path, omit_empty);
    f("export_version", &Options::export_version, omit_empty);
    f("generator", &Options::generator, omit_empty);
    f("recent_files", &Options::recent_files, omit_empty);
    f("image_overlays", &Options::image_overlays, omit_empty);
    f("texture_sources", &Options::texture_sources, omit_empty);
    f("theme", &Options::theme, defaulted);
    f("autosave_enabled", &Options::autosave_enabled, defaulted);
    f("autosave_interval_secs", &Options::autosave_interval_secs, defaulted);
    f("autosave_backup_enabled", &Options::autosave_backup_enabled, defaulted);
    f("autosave_max_backups", &Options::autosave_max_backups, defaulted);
    f("undo_max_steps", &Options::undo_max_steps, defaulted);
    f("show_3d_view", &Options::show_3d_view, defaulted);
    f("show_fov_view", &Options::show_fov_view, defaulted);
    f("show_minimap", &Options::show_minimap, defaulted);
    f("show_nodes_panel", &Options::show_nodes_panel, defaulted);
    f("layer_view_grid", &Options::layer_view_grid, defaulted);
    f("layer_filter", &Options::layer_filter, omit_empty);
    f("layer_cat_shown", &Options::layer_cat_shown, defaulted);
    f("show_selection_overlay", &Options::show_selection_overlay, defaulted);
    f("nodes_preview_quality", &Options::nodes_preview_quality, defaulted);
    f("telemetry_enabled", &Options::telemetry_enabled, defaulted);
    f("mcp_enabled", &Options::mcp_enabled, defaulted);
    f("mcp_port", &Options::mcp_port, defaulted);
    f("last_changelog_version", &Options::last_changelog_version, omit_empty);
    f("skipped_update_version", &Options::skipped_update_version, omit_empty);
  }
  friend bool operator==(const Options&, const Options&) = default;

  // The built-in defaults: the defaults document read through the options reader.
  static Options defaults();
  // The options at start: the file's record with recent files and overlays whose files are gone
  // dropped; the built-in defaults without a data folder or when the file is unreadable or
  // rejected (that file kept aside as options.json.bad and logged); on a first start the
  // built-in defaults stamped with the running version, written to the file. Never fails.
  static Options load_or_default();
  // Writes the whole record to options.json through a temporary file, on the settings thread
  // (settings_file::write_later: the text is taken now, the file is on the disk after
  // settings_file::flush). Failures are logged and dropped; the record is unchanged.
  void save() const;
  // Every field back to the built-in defaults, stamped with the running version; not saved.
  void reset();
  // Puts a project path first in recent_files (as UTF-8 text, invalid bytes replaced), without
  // duplicates, keeping at most kMaxRecent entries; not saved.
  void push_recent(const std::filesystem::path& path);

  // The file's text: the pretty writer's output with values that cannot be written left out or
  // repaired; each such value is described in `dropped` when given.
  std::string to_json_text(std::vector<std::string>* dropped = nullptr) const;
  // The strict reader (object or array form), with " at line L column C" on every error.
  [[nodiscard]] static Result<Options> from_json_text(std::string_view text);
};

// The theme when the key is absent: "dark".
std::string default_theme();

// The built-in defaults document, as the program carries it.
std::string_view default_options_document();

// Reads the `generator` value (see Json<GeneratorChoice> below).
[[nodiscard]] Result<GeneratorChoice> de_generator(core::json::Value&& v, const core::json::ReadContext& ctx);

}  // namespace quarrend::app

namespace quarrend::core::rec {

// The `generator` value of the options: null is no generator, a WorldGenerator form is that
// generator, and the older boolean form reads true as void and false as vanilla.
template <>
struct Json<app::GeneratorChoice> {
  static void write(json::Writer& w, const app::GeneratorChoice& v);
  static json::Value to_value(const app::GeneratorChoice& v);
  static Result<app::GeneratorChoice> read(json::Value&& v, const ReadContext& ctx);
};

}  // namespace quarrend::core::rec

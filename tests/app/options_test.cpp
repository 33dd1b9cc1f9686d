#include "app/kit/settings/options.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "app/kit/settings/settings_file.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;
using Generator = core::worldgen::WorldGenerator;

// What a first start writes: the built-in defaults in field order, the running version, and
// nothing of the optional keys, lists or filter it does not hold.
constexpr std::string_view kFirstStartFile = R"({
  "brush_radius": 64,
  "brush_radius_max": 256,
  "brush_rotation": 0.0,
  "brush_rotation_random": false,
  "brush_intensity": 100.0,
  "annotation_color": 0,
  "annotation_shape": 0,
  "select_shape": 0,
  "annotation_font_size": 16.0,
  "annotation_text": "",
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
  "show_block_textures": true,
  "show_contours": true,
  "contour_step": 10,
  "show_grid": true,
  "grid_step": 128,
  "show_debug_overlay": false,
  "show_spawn": false,
  "show_view_points": false,
  "show_move_speed": true,
  "show_fov_slider": false,
  "show_compass": true,
  "show_axes": false,
  "show_image_overlays": true,
  "show_tools_overlay": true,
  "show_render_settings": false,
  "show_tools_panel": false,
  "billboard_distance": 400.0,
  "sun_azimuth": 225.0,
  "sun_time": 0,
  "generator": "void",
  "theme": "dark",
  "autosave_enabled": false,
  "autosave_interval_secs": 600,
  "autosave_backup_enabled": false,
  "autosave_max_backups": 3,
  "undo_max_steps": 100,
  "show_3d_view": true,
  "show_fov_view": true,
  "show_minimap": true,
  "show_nodes_panel": true,
  "layer_view_grid": true,
  "layer_cat_shown": [
    true,
    true,
    true,
    true,
    true,
    true,
    true,
    true,
    true
  ],
  "show_selection_overlay": true,
  "nodes_preview_quality": 4,
  "telemetry_enabled": true,
  "mcp_enabled": false,
  "mcp_port": 25577,
  "last_changelog_version": "1.10.2"
})";

// The eleven keys without which a file is refused.
constexpr std::string_view kRequiredOnly = R"({
  "brush_radius": 10, "brush_rotation": 1.5, "brush_intensity": 50.0, "lod_quality": "High",
  "blocky_distance": 3.0, "show_contours": false, "contour_step": -5, "show_grid": false,
  "grid_step": 32, "show_debug_overlay": true, "sun_azimuth": 90.0
})";

// A data folder of its own for one test.
struct DataFolder {
  DataFolder() : xdg("XDG_DATA_HOME", tmp.path().string()) { fs::create_directories(dir()); }
  fs::path dir() const { return tmp / "Quarrend"; }
  // The file and the log as the settings writes asked so far leave them.
  fs::path file() const {
    settings_file::flush();
    return dir() / "options.json";
  }
  std::string log() const {
    settings_file::flush();
    return test::read_file(dir() / "app.log");
  }
  TempDir tmp;
  ScopedEnv xdg;
};

// A record with every field away from its defaults, every optional present, every list filled.
Options every_key(const fs::path& existing) {
  Options o = Options::defaults();
  o.brush_radius = 12;
  o.brush_radius_max = 512;
  o.brush_rotation = 33.25f;
  o.brush_rotation_random = true;
  o.brush_intensity = 12.5f;
  o.annotation_color = 7;
  o.annotation_shape = 3;
  o.select_shape = 2;
  o.annotation_font_size = 22.0f;
  o.annotation_text = "Château \"fort\"\n";
  o.erosion_strength = 0.125f;
  o.erosion_smoothing = 0.3f;
  o.erosion_concavity = -0.1f;
  o.erosion_deposition = 1e-7f;
  o.lod_quality = core::LodQuality::Extreme;
  o.object_render = core::ObjectRender::Billboard;
  o.cover_render = core::CoverRender::ColorModel;
  o.cover_distance = 1e20f;
  o.blocky_distance = 64.0f;
  o.move_speed = 3.0f;
  o.fov = 90.0f;
  o.show_block_textures = false;
  o.show_contours = false;
  o.contour_step = -32768;
  o.show_grid = false;
  o.grid_step = UINT64_MAX;
  o.show_debug_overlay = true;
  o.show_spawn = o.show_view_points = o.show_fov_slider = o.show_axes = true;
  o.show_move_speed = o.show_compass = o.show_image_overlays = o.show_tools_overlay = false;
  o.show_render_settings = o.show_tools_panel = true;
  o.billboard_distance = 10.0f;
  o.sun_azimuth = 359.5f;
  o.sun_time = 24000;
  o.locale = "fr";
  o.export_path = "/home/u/worlds/Île";
  o.heightmap_path = "/home/u/h.png";
  o.export_version = "1.21.4";
  o.generator = Generator{Generator::Superflat{-60}};
  o.recent_files = {existing.string(), existing.string() + "2"};
  o.image_overlays = {SavedOverlay{existing.string(), 1.5f, -2.0f, 100.0f, 50.0f, 45.0f, 0.25f, true}};
  o.texture_sources = {{"vanilla", true}, {"faithful-32", false}};
  o.theme = "light";
  o.autosave_enabled = o.autosave_backup_enabled = true;
  o.autosave_interval_secs = 120;
  o.autosave_max_backups = 9;
  o.undo_max_steps = 1000;
  o.show_3d_view = o.show_fov_view = o.show_minimap = o.show_nodes_panel = o.layer_view_grid = false;
  o.layer_filter = "snow";
  o.layer_cat_shown = {true, false, true, false, true, false, true, false, true};
  o.show_selection_overlay = false;
  o.nodes_preview_quality = 16;
  o.telemetry_enabled = false;
  o.mcp_enabled = true;
  o.mcp_port = 65535;
  o.last_changelog_version = "1.9.0";
  o.skipped_update_version = "1.11.0";
  return o;
}

TEST(Options, FirstStartWritesTheBuiltInDefaults) {
  DataFolder data;
  const Options o = Options::load_or_default();
  EXPECT_EQ(test::read_file(data.file()), kFirstStartFile);
  EXPECT_EQ(o.last_changelog_version, "1.10.2");
  Options expected = Options::defaults();
  expected.last_changelog_version = "1.10.2";
  EXPECT_EQ(o, expected);
  // A second start reads the file back unchanged.
  EXPECT_EQ(Options::load_or_default(), expected);
  EXPECT_EQ(test::read_file(data.file()), kFirstStartFile);
}

TEST(Options, BuiltInDefaultsDifferFromAbsentKeyValuesWhereTheDocumentSaysSo) {
  const Options d = Options::defaults();
  EXPECT_EQ(d.brush_radius, 64u);
  EXPECT_EQ(d.lod_quality, core::LodQuality::Medium);
  EXPECT_EQ(d.object_render, core::ObjectRender::ColorBillboard);
  EXPECT_TRUE(d.show_block_textures);
  EXPECT_EQ(d.generator, GeneratorChoice(Generator{Generator::Void{}}));
  EXPECT_EQ(d.sun_azimuth, 225.0f);
  EXPECT_FALSE(d.last_changelog_version.has_value());
  EXPECT_EQ(default_theme(), "dark");

  auto r = Options::from_json_text(kRequiredOnly);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->object_render, core::ObjectRender::Color);
  EXPECT_FALSE(r->show_block_textures);
  EXPECT_FALSE(r->generator.has_value());
  EXPECT_EQ(r->theme, "dark");
  EXPECT_EQ(r->mcp_port, 25577);
  EXPECT_EQ(r->layer_cat_shown, (std::array<bool, 9>{true, true, true, true, true, true, true, true, true}));
  EXPECT_EQ(r->contour_step, -5);
  EXPECT_EQ(r->lod_quality, core::LodQuality::High);
  EXPECT_EQ(r->cover_distance, 400.0f);
}

TEST(Options, EveryKeyRoundTrips) {
  DataFolder data;
  test::write_file(data.dir() / "exists", "x");
  const Options o = every_key(data.dir() / "exists");
  const std::string text = o.to_json_text();
  auto back = Options::from_json_text(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, o);
  EXPECT_EQ(back->to_json_text(), text);
  // Every one of the 68 keys is in the text, in field order.
  size_t at = 0, keys = 0;
  Options::fields([&](std::string_view key, auto, core::rec::Presence) {
    const size_t found = text.find("\n  \"" + std::string(key) + "\": ", at);
    EXPECT_NE(found, std::string::npos) << key;
    if (found != std::string::npos) at = found;
    ++keys;
  });
  EXPECT_EQ(keys, 68u);

  o.save();
  EXPECT_EQ(test::read_file(data.file()), text);
  // Overlay and recent entries whose files exist survive the start-up filter.
  Options loaded = Options::load_or_default();
  EXPECT_EQ(loaded.recent_files, std::vector<std::string>{(data.dir() / "exists").string()});
  EXPECT_EQ(loaded.image_overlays, o.image_overlays);
}

TEST(Options, ReaderRefusesBadFilesAsAWhole) {
  struct Case {
    std::string text;
    std::string message;  // the error's text, or a part of it
  };
  auto with = [](std::string_view extra) {
    std::string t(kRequiredOnly);
    t.insert(t.rfind('}'), std::string(",") + std::string(extra));
    return t;
  };
  const Case cases[] = {
      {"{}", "missing field `brush_radius` at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {std::string(kRequiredOnly) + " {}", "trailing characters"},
      {with(R"("grid_step": 1)"), "duplicate field `grid_step`"},
      {with(R"("mcp_port": 70000)"), "invalid value: integer `70000`, expected u16"},
      {with(R"("autosave_max_backups": -1)"), "invalid value: integer `-1`, expected u64"},
      {with(R"("undo_max_steps": 2.5)"), "invalid type: floating point `2.5`, expected u64"},
      {with(R"("telemetry_enabled": "yes")"), "invalid type: string \"yes\", expected a boolean"},
      {with(R"("object_render": "Sprite")"), "unknown variant `Sprite`"},
      {with(R"("layer_cat_shown": [true, true, true, true, true, true, true, true])"), "invalid length 8"},
      {with(R"("layer_cat_shown": [true, true, true, true, true, true, true, true, true, true])"), "invalid length 10"},
      {with(R"("generator": 5)"), "variant index 0 <= i < 5"},
      {with(R"("generator": "flat")"), "unknown variant `flat`"},
      {with(R"("image_overlays": [{"path": "a", "cx": 1, "cz": 1, "sx": 1, "sz": 1, "rot": 0, "transparency": 0}])"),
       "missing field `visible`"},
      {with(R"("texture_sources": [{"id": "vanilla"}])"), "missing field `enabled`"},
      {with(R"("recent_files": ["a", 3])"), "invalid type: integer `3`, expected a string"},
      {R"({"brush_radius": -5})", "invalid value: integer `-5`, expected u64"},
  };
  for (const Case& c : cases) {
    auto r = Options::from_json_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().to_string().find(c.message), std::string::npos) << r.error().to_string();
    EXPECT_TRUE(std::regex_search(r.error().to_string(), std::regex(" at line \\d+ column \\d+$")))
        << r.error().to_string();
  }
}

TEST(Options, RenderEnumsReadTheirNameOrTheOneKeyObjectFormOnly) {
  auto lod = [](std::string_view form) {
    std::string t(kRequiredOnly);
    const std::string stored = R"("lod_quality": "High")";
    t.replace(t.find(stored), stored.size(), std::string(R"("lod_quality": )") + std::string(form));
    return Options::from_json_text(t);
  };
  struct Case {
    std::string_view form;
    std::optional<core::LodQuality> read;  // none: the document is refused
  };
  const Case cases[] = {{R"("Extreme")", core::LodQuality::Extreme},
                        {R"({"High": null})", core::LodQuality::High},
                        {R"({"Low": null})", core::LodQuality::Low},
                        {R"("high")", std::nullopt},
                        {R"({"high": null})", std::nullopt},
                        {R"({"High": 1})", std::nullopt},
                        {R"({"High": null, "Low": null})", std::nullopt}};
  for (const Case& c : cases) {
    auto r = lod(c.form);
    ASSERT_EQ(r.has_value(), c.read.has_value()) << c.form;
    if (r) {
      EXPECT_EQ(r->lod_quality, *c.read) << c.form;
    }
  }
  EXPECT_NE(lod(R"("high")").error().to_string().find("unknown variant `high`"), std::string::npos)
      << lod(R"("high")").error().to_string();
}

TEST(Options, ReaderAcceptsWhatTheFileMayHold) {
  auto with = [](std::string_view extra) {
    std::string t(kRequiredOnly);
    t.insert(t.rfind('}'), std::string(",") + std::string(extra));
    return t;
  };
  struct Case {
    std::string text;
    GeneratorChoice generator;
  };
  const Case cases[] = {
      {with(R"("generator": true)"), Generator{Generator::Void{}}},
      {with(R"("generator": false)"), Generator{Generator::Vanilla{}}},
      {with(R"("generator": null)"), std::nullopt},
      {with(R"("generator": {"custom": {"layers": "minecraft:stone"}})"), Generator{Generator::Custom{"minecraft:stone"}}},
      {with(R"("unknown_key": {"any": [1, {"x": null}]}, "Brush_Radius": "ignored")"), std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = Options::from_json_text(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().to_string();
    EXPECT_EQ(r->generator, c.generator) << c.text;
  }
  // Optional texts accept null; floats accept integers and null (NaN, as the writer writes it).
  auto r = Options::from_json_text(with(R"("locale": null, "fov": 80, "move_speed": null)"));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_FALSE(r->locale.has_value());
  EXPECT_EQ(r->fov, 80.0f);
  EXPECT_TRUE(std::isnan(r->move_speed));
  EXPECT_NE(r->to_json_text().find("\"move_speed\": null,"), std::string::npos);
}

TEST(Options, ArrayFormTakesValuesInFieldOrder) {
  // The eleven required keys come first in field order up to sun_azimuth (39th); a short array
  // that stops before a required key is refused, naming that key's position.
  std::string full = "[64, 256, 0.0, false, 100.0, 0, 0, 0, 16.0, \"\", 0.5, 0.0, 0.0, 0.0, \"Low\", \"Color\", "
                     "\"Model\", 400.0, 1.0, 100.0, 70.0, false, true, 10, true, 128, false, false, false, true, "
                     "false, true, false, true, true, false, false, 400.0, 180.0]";
  auto r = Options::from_json_text(full);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->sun_azimuth, 180.0f);
  EXPECT_EQ(r->blocky_distance, 1.0f);
  EXPECT_EQ(r->theme, "dark");
  auto short_one = Options::from_json_text("[64, 256, 0.0]");
  ASSERT_FALSE(short_one);
  EXPECT_NE(short_one.error().to_string().find("invalid length 4, expected struct Options with 68 elements"),
            std::string::npos)
      << short_one.error().to_string();
}

TEST(Options, RejectedFileIsKeptAsideAndLoggedBeforeDefaultsAreUsed) {
  DataFolder data;
  const std::string damaged = std::string(kRequiredOnly).replace(kRequiredOnly.find("90.0"), 4, "\"90\"");
  test::write_file(data.file(), damaged);
  const Options o = Options::load_or_default();
  EXPECT_EQ(o, Options::defaults());  // last_changelog_version stays absent
  EXPECT_EQ(test::read_file(data.file()), damaged);  // untouched until the next save
  EXPECT_EQ(test::read_file(data.dir() / "options.json.bad"), damaged);
  EXPECT_NE(data.log().find("[options] " + data.file().string() + " could not be used (invalid type: string \"90\""),
            std::string::npos)
      << data.log();
  // The next save replaces the file; the copy remains.
  o.save();
  EXPECT_EQ(test::read_file(data.dir() / "options.json.bad"), damaged);
  EXPECT_TRUE(Options::from_json_text(test::read_file(data.file())));
}

TEST(Options, UnreadableFileIsMovedAside) {
  DataFolder data;
  fs::create_directories(data.file());  // a folder where the file belongs: its bytes cannot be read
  const Options o = Options::load_or_default();
  EXPECT_EQ(o, Options::defaults());
  EXPECT_TRUE(fs::is_directory(data.dir() / "options.json.bad"));
  EXPECT_FALSE(fs::exists(data.file()));
  EXPECT_NE(data.log().find("could not be used"), std::string::npos);
  o.save();
  EXPECT_TRUE(Options::from_json_text(test::read_file(data.file())));
}

TEST(Options, InvalidUtf8FileIsRejected) {
  DataFolder data;
  std::string text(kRequiredOnly);
  text.insert(text.rfind('}'), ", \"x\xFF\": 1");
  test::write_file(data.file(), text);
  EXPECT_EQ(Options::load_or_default(), Options::defaults());
  EXPECT_TRUE(fs::exists(data.dir() / "options.json.bad"));
}

TEST(Options, MissingRecentFilesAndOverlaysAreDroppedAtLoad) {
  DataFolder data;
  test::write_file(data.dir() / "a.quarrend", "");
  test::write_file(data.dir() / "c.png", "");
  Options o = Options::defaults();
  o.recent_files = {(data.dir() / "gone.quarrend").string(), (data.dir() / "a.quarrend").string(),
                    (data.dir() / "also_gone").string()};
  o.image_overlays = {SavedOverlay{(data.dir() / "b.png").string()}, SavedOverlay{(data.dir() / "c.png").string()}};
  o.save();
  const Options loaded = Options::load_or_default();
  EXPECT_EQ(loaded.recent_files, std::vector<std::string>{(data.dir() / "a.quarrend").string()});
  ASSERT_EQ(loaded.image_overlays.size(), 1u);
  EXPECT_EQ(loaded.image_overlays[0].path, (data.dir() / "c.png").string());
  // Dropped from memory only; the file changes at the next save.
  EXPECT_NE(test::read_file(data.file()).find("gone.quarrend"), std::string::npos);
}

TEST(Options, UnwritablePathIsLeftOutAndTheRestSaved) {
  DataFolder data;
  Options o = Options::defaults();
  o.export_path = std::string("/tmp/w\xFF\xFEorld");
  o.heightmap_path = "/tmp/fine.png";
  o.image_overlays = {SavedOverlay{std::string("/tmp/\xC0.png")}};
  o.layer_filter = std::string("sn\xFFw");
  o.brush_radius = 99;
  o.save();
  auto back = Options::from_json_text(test::read_file(data.file()));
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(back->brush_radius, 99u);
  EXPECT_FALSE(back->export_path.has_value());
  EXPECT_EQ(back->heightmap_path, "/tmp/fine.png");
  EXPECT_TRUE(back->image_overlays.empty());
  EXPECT_EQ(back->layer_filter, "sn\xEF\xBF\xBDw");
  EXPECT_NE(data.log().find("[options] export_path not saved: the path is not valid UTF-8"), std::string::npos);
  EXPECT_NE(data.log().find("[options] 1 image overlay(s) not saved"), std::string::npos);
  // The record in memory keeps what the user chose.
  EXPECT_EQ(o.export_path, std::string("/tmp/w\xFF\xFEorld"));
}

TEST(Options, SaveReplacesTheFileWholeThroughATemporaryFile) {
  DataFolder data;
  test::write_file(data.file(), std::string(100000, ' '));
  Options o = Options::defaults();
  o.save();
  EXPECT_EQ(test::read_file(data.file()), o.to_json_text());
  EXPECT_FALSE(fs::exists(data.dir() / "options.json.tmp"));
  // Without a data folder nothing happens, and nothing fails.
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  o.save();
  EXPECT_EQ(Options::load_or_default(), Options::defaults());
}

TEST(Options, FailedSaveIsLoggedAndHarmless) {
  DataFolder data;
  fs::create_directories(data.dir() / "options.json.tmp");  // the temporary file cannot be created
  Options o = Options::defaults();
  o.brush_radius = 5;
  o.save();
  EXPECT_FALSE(fs::exists(data.file()));
  EXPECT_NE(data.log().find("[options] options.json not saved: "), std::string::npos) << data.log();
  EXPECT_EQ(o.brush_radius, 5u);
}

TEST(Options, PushRecent) {
  Options o = Options::defaults();
  for (const char* p : {"/a", "/b", "/c", "/d", "/e"}) o.push_recent(p);
  EXPECT_EQ(o.recent_files, (std::vector<std::string>{"/e", "/d", "/c", "/b", "/a"}));
  o.push_recent("/c");
  EXPECT_EQ(o.recent_files, (std::vector<std::string>{"/c", "/e", "/d", "/b", "/a"}));
  o.push_recent("/f");
  EXPECT_EQ(o.recent_files, (std::vector<std::string>{"/f", "/c", "/e", "/d", "/b"}));
  o.push_recent("/F");
  EXPECT_EQ(o.recent_files.front(), "/F");
  EXPECT_EQ(o.recent_files[1], "/f");
  o.push_recent(std::string("/x\xFF"));
  EXPECT_EQ(o.recent_files.front(), "/x\xEF\xBF\xBD");
  EXPECT_EQ(o.recent_files.size(), 5u);
}

TEST(Options, ResetReturnsToTheBuiltInDefaultsStampedWithTheRunningVersion) {
  DataFolder data;
  Options o = every_key(data.dir());
  o.reset();
  Options expected = Options::defaults();
  expected.last_changelog_version = "1.10.2";
  EXPECT_EQ(o, expected);
  EXPECT_TRUE(o.recent_files.empty());
  EXPECT_TRUE(o.texture_sources.empty());
  EXPECT_FALSE(o.locale.has_value());
  EXPECT_EQ(o.theme, "dark");
}

TEST(Options, AFifoNamedOptionsJsonIsKeptAsideInsteadOfWaitedOn) {
  DataFolder data;
  ASSERT_EQ(::mkfifo(data.file().c_str(), 0600), 0);
  alarm(60);  // a start-up that waits for a writer would never end
  const Options o = Options::load_or_default();
  alarm(0);
  EXPECT_EQ(o, Options::defaults());
  EXPECT_TRUE(fs::is_fifo(data.dir() / "options.json.bad"));
  EXPECT_FALSE(fs::exists(data.file()));
  EXPECT_NE(data.log().find("not a regular file"), std::string::npos) << data.log();
}

TEST(Options, TheBackupCountIsClampedToWhatThePreferencesOfferOnLoad) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {18446744073709551615ull, 10}, {10000000, 10}, {11, 10}, {10, 10}, {3, 3}, {1, 1}, {0, 1}};
  for (const auto& [stored, loaded] : cases) {
    DataFolder data;
    Options o = Options::defaults();
    o.autosave_max_backups = stored;
    o.save();
    EXPECT_EQ(Options::load_or_default().autosave_max_backups, loaded) << stored;
  }
}

}  // namespace
}  // namespace quarrend::app

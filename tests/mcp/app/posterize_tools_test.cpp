// The colour-map tools through the dispatcher: the posterize session's actions (open, set,
// status, candidates, assign, preview, apply, close) and the one-call import, on pictures written
// by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "app/kit/block_widgets/block_keys.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/select_tool/float_content.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/color/lab.hpp"
#include "io/image/decode.hpp"
#include "io/image/encode.hpp"
#include "support/app_fixture.hpp"
#include "support/base64.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::json::Value;
using core::posterize::Color;
using test::answer_of;
using test::at;
using test::error_of;
using test::json;
using test::run;

constexpr std::string_view kNoSession = "No image open: call action 'open' first.";
constexpr Color kRed{200, 30, 30};
constexpr Color kGreen{30, 160, 60};
constexpr Color kBlue{40, 60, 200};

// Vertical stripes, left to right: each colour over its number of columns.
fs::path stripes(const fs::path& path, uint32_t height, std::initializer_list<std::pair<Color, uint32_t>> runs) {
  std::vector<Color> columns;
  for (const auto& [c, n] : runs) columns.insert(columns.end(), n, c);
  const auto width = static_cast<uint32_t>(columns.size());
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < height; ++y) {
    for (const Color& c : columns) rgb.insert(rgb.end(), c.begin(), c.end());
  }
  EXPECT_TRUE(io::image::write_rgb8(path, width, height, rgb).has_value());
  return path;
}

core::Material solid(std::string name, Color color, std::string block) {
  return core::Material::solid(std::move(name), color, std::move(block));
}

struct Poster {
  test::AppFixture f;
  test::TempDir dir;
  QuarrendApp& app = *f.app;
  // 16 × 12 cells of material 5, with six materials of known colours and blocks.
  Poster() {
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(16, 12).value());
    set_materials(*p);
    for (uint64_t i = 0; i < p->cells(); ++i) p->set_surface_at(i, 5);
    app.replace_project(std::move(p));
    app.undo.clear();
    app.dirty = false;
  }
  static void set_materials(core::TerrainProject& p) {
    p.materials = {solid("Stone", {128, 128, 128}, "minecraft:stone"), solid("Grass", {90, 150, 60}, "minecraft:grass_block"),
                   solid("Sand", {220, 210, 160}, "minecraft:sand"),   solid("Dirt", {120, 85, 60}, "minecraft:dirt"),
                   solid("Snow", {250, 250, 250}, "minecraft:snow_block"), solid("Water", {40, 60, 200}, "minecraft:blue_wool")};
    p.material_order = {0, 1, 2, 3, 4, 5};
  }
  // The map's own size: red over columns 0..7, green 8..12, blue 13..15.
  std::string map_picture() {
    return stripes(dir.path() / "map.png", 12, {{kRed, 8}, {kGreen, 5}, {kBlue, 3}}).string();
  }
  // 256 × 128 (quantized as it is): half red, 80 columns green, 48 blue.
  std::string wide_picture() {
    return stripes(dir.path() / "wide.png", 128, {{kRed, 128}, {kGreen, 80}, {kBlue, 48}}).string();
  }
  std::string open(const std::string& path, std::string_view more = "") {
    return answer_of(run(app, "posterize", R"({"action": "open", "path": ")" + path + "\"" + std::string(more) + "}"));
  }
  std::string call(std::string_view args) { return answer_of(run(app, "posterize", args)); }
  const McpPosterize& session() const { return *app.mcp_posterize.session; }
  std::string hex(size_t shade) const { return core::posterize::hex(session().groups.at(shade).color); }
  // The shade a colour of the picture falls into.
  size_t shade_of(const Color& c) const { return core::posterize::nearest_group(c, session().groups); }
  std::vector<uint8_t> surface() const {
    std::vector<uint8_t> out;
    for (uint64_t i = 0; i < app.project->cells(); ++i) out.push_back(app.project->surface_at(i));
    return out;
  }
};

// ---- sessions, open, set, status ------------------------------------------------------------------

TEST(PosterizeSession, EveryActionButOpenAndCloseNeedsAnOpenPicture) {
  Poster t;
  struct Case {
    std::string_view args;
    std::string want;
  };
  const Case cases[] = {
      {R"({"action": "set", "colors": 4})", std::string(kNoSession)},
      {R"({"action": "status"})", std::string(kNoSession)},
      {"{}", std::string(kNoSession)},  // status by default
      {R"({"action": "candidates"})", std::string(kNoSession)},
      {R"({"action": "assign", "material": 0})", std::string(kNoSession)},
      {R"({"action": "preview"})", std::string(kNoSession)},
      {R"({"action": "apply"})", std::string(kNoSession)},
      {R"({"action": "close"})", "Posterization session closed."},
      {R"({"action": "zoom"})", "Unknown action: zoom (open, set, status, candidates, assign, preview, apply, close)"},
      {R"({"action": "open"})", "Missing field 'path' (image)."},
      {R"({"action": "open", "path": ""})",
       "Missing field 'path' (image).\nArguments not taken as given:\n- 'path': an empty text names no file; treated as missing"},
      {R"({"action": "open", "path": 7})",
       "Missing field 'path' (image).\nArguments not taken as given:\n- 'path': expected a string, got an integer; treated as missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.call(c.args), c.want) << c.args;
  const std::string missing = t.open((t.dir.path() / "none.png").string());
  EXPECT_EQ(missing.rfind("Cannot read image: ", 0), 0u) << missing;
  EXPECT_FALSE(t.app.mcp_posterize.session);
}

TEST(PosterizeSession, StatusListsTheShadesByPixelCountWithTheirColoursAndShares) {
  Poster t;
  const Value status = json(t.open(t.wide_picture(), R"(, "colors": 8, "seed": 12)"));
  EXPECT_EQ(at(status, "colors").as_i64(), 8);
  EXPECT_EQ(at(status, "seed").as_i64(), 12);
  EXPECT_EQ(at(status, "image").as_string(), t.wide_picture());
  EXPECT_EQ(at(status, "unassigned").as_i64(), 3);
  EXPECT_EQ(at(status, "next").as_string(),
            "candidates then assign for each shade, preview to check, apply to paint. A shade without material is "
            "skipped when applying.");
  const auto& groups = at(status, "groups").as_array();
  ASSERT_EQ(groups.size(), 3u) << "three distinct colours give three shades";
  struct Want {
    const char* hex;
    Color rgb;
    double share;
  };
  const Want want[] = {{"#c81e1e", kRed, 50.0}, {"#1ea03c", kGreen, 31.3}, {"#283cc8", kBlue, 18.8}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(groups[i], "index").as_i64(), static_cast<int64_t>(i));
    EXPECT_EQ(at(groups[i], "color").as_string(), want[i].hex);
    const auto& rgb = at(groups[i], "rgb").as_array();
    ASSERT_EQ(rgb.size(), 3u);
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(rgb[c].as_i64(), want[i].rgb[c]);
    EXPECT_DOUBLE_EQ(at(groups[i], "share").as_double(), want[i].share);
    EXPECT_TRUE(at(groups[i], "material").is_null());
    EXPECT_TRUE(at(groups[i], "material_name").is_null());
    EXPECT_FALSE(at(groups[i], "smooth").as_bool());
  }
  // The keys come out in byte order.
  const std::string text = t.call(R"({"action": "status"})");
  EXPECT_LT(text.find("\"colors\""), text.find("\"groups\""));
  EXPECT_LT(text.find("\"next\""), text.find("\"seed\""));
}

TEST(PosterizeSession, OpenClampsTheColourCountAndReadsTheSeed) {
  Poster t;
  const std::string path = t.wide_picture();
  struct Case {
    std::string_view more;
    int64_t colors;
    uint64_t seed;
  };
  const Case cases[] = {
      {"", 6, 0},
      {R"(, "colors": 40)", 32, 0},
      {R"(, "colors": 1)", 2, 0},
      {R"(, "colors": 3.0, "seed": 2.5)", 6, 0},
      {R"(, "seed": -5)", 6, 0},
      {R"(, "seed": 9223372036854775808)", 6, 0},
      {R"(, "seed": 41)", 6, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more);
    const Value status = json(t.open(path, c.more));
    EXPECT_EQ(at(status, "colors").as_i64(), c.colors);
    EXPECT_EQ(t.session().colors, c.colors);
    EXPECT_EQ(t.session().seed, c.seed);
  }
  // Two colours asked for: the three stripes make two shades.
  EXPECT_EQ(json(t.open(path, R"(, "colors": 1)")).as_object().find("groups")->as_array().size(), 2u);
}

TEST(PosterizeSession, SetRefusesUnchangedValuesAndRequantizingDropsTheAssignments) {
  Poster t;
  t.open(t.wide_picture(), R"(, "colors": 8, "seed": 3)");
  const std::string unchanged = "Neither 'colors' nor 'seed' changes: nothing to requantize.";
  for (std::string_view args : {R"({"action": "set"})", R"({"action": "set", "colors": 8, "seed": 3})"}) {
    EXPECT_EQ(t.call(args), unchanged) << args;
  }
  // Values of another type count as missing, and the reply says so.
  EXPECT_EQ(t.call(R"({"action": "set", "colors": 8.5, "seed": "x"})"),
            unchanged + "\nArguments not taken as given:\n- 'colors': expected an integer, got a number with a fraction; treated as missing\n"
                        "- 'seed': expected an integer, got a string; treated as missing");
  ASSERT_EQ(t.call(R"({"action": "assign", "index": 1, "material": 2, "smooth": true})").substr(0, 8), "Shade 1 ");
  EXPECT_EQ(t.session().groups[1].material, 2u);
  const Value status = json(t.call(R"({"action": "set", "seed": -1})"));  // a new seed: 0
  EXPECT_EQ(t.session().seed, 0u);
  EXPECT_EQ(at(status, "unassigned").as_i64(), 3);
  for (const auto& g : t.session().groups) {
    EXPECT_FALSE(g.material);
    EXPECT_FALSE(g.smooth);
  }
  json(t.call(R"({"action": "set", "colors": 2})"));
  EXPECT_EQ(t.session().colors, 2);
  EXPECT_EQ(t.session().groups.size(), 2u);
}

// ---- candidates -----------------------------------------------------------------------------------

std::array<double, 3> lab_of(Color c) {
  const core::color::Lab lab = core::color::srgb_to_lab(c);
  return {lab.l, lab.a, lab.b};
}

TEST(PosterizeCandidates, BlocksByColourDistanceThenTheFiveNearestMaterialsTiesInTheirOrder) {
  Poster t;
  t.open(t.wide_picture());
  t.app.mcp_posterize.block_colors = render::block_textures::BlockColors{
      {"a:far", lab_of({0, 0, 0})}, {"a:tie1", lab_of({180, 40, 40})}, {"a:exact", lab_of(kRed)},
      {"a:tie2", lab_of({180, 40, 40})}, {"a:blue", lab_of(kBlue)}};
  // Materials 6 and 7 share a colour; 6 comes first in the list.
  core::TerrainProject& p = *t.app.project_mut();
  p.materials.push_back(solid("Brick", {190, 40, 35}, "minecraft:bricks"));
  p.materials.push_back(solid("Terracotta", {190, 40, 35}, "minecraft:terracotta"));
  const Value reply = json(t.call(R"({"action": "candidates"})"));
  EXPECT_EQ(at(reply, "index").as_i64(), 0);
  EXPECT_EQ(at(reply, "color").as_string(), "#c81e1e");
  std::vector<std::string> blocks;
  for (const Value& b : at(reply, "blocks").as_array()) blocks.push_back(at(b, "block").as_string());
  EXPECT_EQ(blocks, (std::vector<std::string>{"a:exact", "a:tie1", "a:tie2", "a:far", "a:blue"}));
  std::vector<std::pair<int64_t, std::string>> palette;
  for (const Value& m : at(reply, "palette").as_array()) palette.emplace_back(at(m, "material").as_i64().value(), at(m, "name").as_string());
  ASSERT_EQ(palette.size(), 5u);
  EXPECT_EQ(palette[0], (std::pair<int64_t, std::string>{6, "Brick"}));
  EXPECT_EQ(palette[1], (std::pair<int64_t, std::string>{7, "Terracotta"}));
  EXPECT_EQ(palette[2].first, 3) << "Dirt is the nearest after them";
  EXPECT_EQ(at(reply, "next").as_string(),
            "assign with 'block' to create the palette entry, or 'material' to reuse an existing entry.");

  const Value two = json(t.call(R"({"action": "candidates", "index": -3, "count": 2})"));
  EXPECT_EQ(at(two, "index").as_i64(), 0);
  EXPECT_EQ(at(two, "blocks").as_array().size(), 2u);
  EXPECT_EQ(at(json(t.call(R"({"action": "candidates", "index": 2, "count": 0})")), "blocks").as_array().size(), 1u);
  EXPECT_EQ(t.call(R"({"action": "candidates", "index": 3})"), "Shade index out of range.");
  t.app.mcp_posterize.block_colors = render::block_textures::BlockColors{};
  EXPECT_EQ(t.call(R"({"action": "candidates"})"),
            "Block color table unavailable: import a Minecraft JAR, or force the materials.");
}

TEST(PosterizeCandidates, TheBuiltInSourceGivesItsNearestBlocksFirst) {
  Poster t;
  t.open(t.wide_picture());
  const auto& table = t.app.block_provider->block_colors();
  ASSERT_GT(table.size(), 50u);
  const std::array<double, 3> target = lab_of(kGreen);
  std::map<std::string, double> distance;
  for (const auto& [id, lab] : table) {
    double d = 0;
    for (size_t c = 0; c < 3; ++c) d += (lab[c] - target[c]) * (lab[c] - target[c]);
    distance.emplace(id, d);
  }
  const double nearest = std::min_element(distance.begin(), distance.end(), [](const auto& a, const auto& b) {
                           return a.second < b.second;
                         })->second;
  const Value reply = json(t.call(R"({"action": "candidates", "index": 1, "count": 80})"));
  const auto& blocks = at(reply, "blocks").as_array();
  ASSERT_EQ(blocks.size(), 50u) << "at most 50";
  EXPECT_EQ(distance.at(at(blocks[0], "block").as_string()), nearest);
  for (size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_LE(distance.at(at(blocks[i - 1], "block").as_string()), distance.at(at(blocks[i], "block").as_string())) << i;
  }
  EXPECT_EQ(at(json(t.call(R"({"action": "candidates", "index": 1})")), "blocks").as_array().size(), 12u);
}

// ---- assign ---------------------------------------------------------------------------------------

TEST(PosterizeAssign, ByBlockByMaterialOrSmoothingAloneInTurn) {
  Poster t;
  t.open(t.wide_picture());
  const std::string h0 = t.hex(0), h1 = t.hex(1), h2 = t.hex(2);
  struct Case {
    std::string_view args;
    std::string want;
    std::optional<size_t> shade;  // whose material is then `material`
    std::optional<size_t> material;
  };
  const Case cases[] = {
      {R"({"action": "assign", "block": "minecraft:grass_block"})", "Shade 0 (" + h0 + ") → material 1 'Grass'.", 0, 1},
      {R"({"action": "assign", "index": 1, "block": "minecraft:red_wool"})", "Shade 1 (" + h1 + ") → material 6 'Red Wool'.",
       1, 6},
      {R"({"action": "assign", "index": 2, "material": -4})", "Shade 2 (" + h2 + ") → material 0 'Stone'.", 2, 0},
      {R"({"action": "assign", "index": 2, "material": 7})", "Material index out of range.", 2, 0},
      {R"({"action": "assign", "index": 2, "smooth": false})", "Shade 2: smoothing disabled.", 2, 0},
      {R"({"action": "assign", "index": 2, "smooth": "yes", "material": 3})", "Shade 2 (" + h2 + ") → material 3 'Dirt'.", 2,
       3},
      {R"({"action": "assign", "index": 1, "material": 3, "block": "minecraft:grass_block", "smooth": true})",
       "Shade 1 (" + h1 + ") → material 1 'Grass', smoothed.", 1, 1},
      {R"({"action": "assign", "index": 1, "smooth": true})", "Shade 1: smoothing enabled.", 1, 1},
      {R"({"action": "assign", "index": 3, "material": 0})", "Shade index out of range.", std::nullopt, std::nullopt},
      {R"({"action": "assign", "index": -5, "material": 2.0})", "Provide 'block' or 'material' (or 'smooth').\nArguments not taken as given:\n- 'material': expected an integer, got a number with a fraction; treated as missing\n- 'index': -5 is below the minimum 0; 0 used", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.call(c.args), c.want) << c.args;
    if (c.shade) {
      EXPECT_EQ(t.session().groups[*c.shade].material, c.material) << c.args;
    }
  }
  // The block's material joined the project at once, in the panel's order, and the project is modified.
  const core::TerrainProject& p = *t.app.project;
  ASSERT_EQ(p.materials.size(), 7u);
  EXPECT_EQ(p.materials[6].blocks.at(0).block, "minecraft:red_wool");
  EXPECT_EQ(p.materials[6].color, kGreen);
  EXPECT_EQ(p.material_order.back(), 6u);
  EXPECT_TRUE(t.app.dirty);
  EXPECT_EQ(t.app.undo.undo_count(), 0u);
  const Value status = json(t.call(R"({"action": "status"})"));
  EXPECT_EQ(at(at(status, "groups").as_array()[1], "material_name").as_string(), "Grass");
  EXPECT_TRUE(at(at(status, "groups").as_array()[1], "smooth").as_bool());
}

TEST(PosterizeAssign, ABlockNeedsTheProjectAndRoomInThePalette) {
  Poster t;
  t.open(t.wide_picture());
  std::shared_ptr<core::TerrainProject> job = t.app.project;
  EXPECT_EQ(t.call(R"({"action": "assign", "block": "minecraft:gold_block"})"), std::string(kRetryText));
  EXPECT_EQ(t.call(R"({"action": "assign", "material": 4})").substr(0, 8), "Shade 0 ") << "a material index needs no write";
  job.reset();
  core::TerrainProject& p = *t.app.project_mut();
  while (p.materials.size() < 256) p.materials.push_back(solid("Mix", {1, 2, 3}, "minecraft:stone"));
  p.materials[0].blocks.push_back(p.materials[0].blocks[0]);  // no longer a one-block material
  for (auto& m : p.materials) m.blocks.at(0).block = "minecraft:cobblestone";
  EXPECT_EQ(t.call(R"({"action": "assign", "block": "minecraft:gold_block"})"), "Material palette full (256 max).");
  EXPECT_EQ(t.session().groups[0].material, 4u);
  EXPECT_EQ(t.call(R"({"action": "assign", "block": "minecraft:cobblestone"})"), "Shade 0 (#c81e1e) → material 1 'Grass'.")
      << "the first one-block material of it is reused";
  EXPECT_EQ(p.materials.size(), 256u);
}

// ---- preview --------------------------------------------------------------------------------------

core::image::Rgba8Image preview_image(const McpReply& reply) {
  const auto* items = std::get_if<std::vector<Value>>(&reply);
  if (!items || items->size() < 2) return {};
  const Bytes png = test::from_base64(at(items->at(1), "data").as_string());
  EXPECT_EQ(at(items->at(1), "mimeType").as_string(), "image/png");
  Result<core::image::Rgba8Image> image = io::image::decode_rgba8(png);
  EXPECT_TRUE(image.has_value());
  return image ? *image : core::image::Rgba8Image{};
}

Color pixel(const core::image::Rgba8Image& img, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * img.width + x) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

TEST(PosterizePreview, SizesNeverEnlargeAndOneShadeCanBeIsolated) {
  Poster t;
  t.open(stripes(t.dir.path() / "half.png", 50, {{kRed, 60}, {kBlue, 40}}).string(), R"(, "colors": 2)");
  ASSERT_EQ(t.session().groups.size(), 2u);
  struct Case {
    std::string_view args;
    std::string text;
    uint32_t w, h;
  };
  const Case sizes[] = {
      {R"({"action": "preview"})", "2 zones, group color — 100 × 50 px.", 100, 50},
      {R"({"action": "preview", "size": 1000})", "2 zones, group color — 100 × 50 px.", 100, 50},
      {R"({"action": "preview", "size": 10})", "2 zones, group color — 64 × 32 px.", 64, 32},
      {R"({"action": "preview", "size": 80})", "2 zones, group color — 80 × 40 px.", 80, 40},
  };
  for (const Case& c : sizes) {
    const McpReply reply = run(t.app, "posterize", c.args);
    EXPECT_EQ(test::text_at(reply), c.text) << c.args;
    const core::image::Rgba8Image img = preview_image(reply);
    EXPECT_EQ(img.width, c.w) << c.args;
    EXPECT_EQ(img.height, c.h) << c.args;
  }
  const core::image::Rgba8Image full = preview_image(run(t.app, "posterize", R"({"action": "preview"})"));
  EXPECT_EQ(pixel(full, 5, 25), t.session().groups[t.shade_of(kRed)].color);
  EXPECT_EQ(pixel(full, 95, 25), t.session().groups[t.shade_of(kBlue)].color);
  EXPECT_NE(t.shade_of(kRed), t.shade_of(kBlue));

  const size_t blue = t.shade_of(kBlue);
  const McpReply isolated =
      run(t.app, "posterize", R"({"action": "preview", "index": )" + std::to_string(blue) + "}");
  EXPECT_EQ(test::text_at(isolated), "Zone " + std::to_string(blue) + " isolated (white) — 100 × 50 px.");
  const core::image::Rgba8Image iso = preview_image(isolated);
  EXPECT_EQ(pixel(iso, 95, 10), (Color{255, 255, 255}));
  EXPECT_EQ(pixel(iso, 5, 10), (Color{40, 40, 46}));

  for (std::string_view index : {"99", "-1"}) {
    const McpReply dark = run(t.app, "posterize", R"({"action": "preview", "index": )" + std::string(index) + "}");
    EXPECT_EQ(test::text_at(dark), "Zone " + std::string(index) + " isolated (white) — 100 × 50 px.");
    const core::image::Rgba8Image img = preview_image(dark);
    ASSERT_EQ(img.pixel_count(), 5000u);
    for (uint32_t y = 0; y < img.height; y += 7) {
      for (uint32_t x = 0; x < img.width; x += 3) ASSERT_EQ(pixel(img, x, y), (Color{40, 40, 46})) << index;
    }
  }
}

// ---- apply ----------------------------------------------------------------------------------------

TEST(PosterizeApply, PaintsTheAssignedShadesAsOneLabelledStepThatUndoRestores) {
  Poster t;
  t.open(t.map_picture(), R"(, "colors": 3)");
  ASSERT_EQ(t.session().groups.size(), 3u);
  EXPECT_EQ(t.call(R"({"action": "apply"})"), "No shade has a material: use action 'assign'.");
  EXPECT_EQ(t.app.undo.undo_count(), 0u);
  const std::vector<uint8_t> before = t.surface();
  // Red and green get materials; blue keeps its cells.
  t.call(R"({"action": "assign", "index": 0, "material": 1})");
  t.call(R"({"action": "assign", "index": 1, "material": 2})");
  const std::string reply = t.call(R"({"action": "apply"})");
  EXPECT_EQ(reply, "Posterization applied: 156 cells painted, 1 shade(s) skipped.");
  ASSERT_EQ(t.app.undo.undo_count(), 1u);
  EXPECT_EQ(t.app.agent_calls.mcp_step_labels.at(*t.app.undo.last_id()), "posterize: " + reply);
  for (uint64_t z = 0; z < 12; ++z) {
    for (uint64_t x = 0; x < 16; ++x) {
      const uint8_t want = x < 8 ? 1 : x < 13 ? 2 : 5;
      ASSERT_EQ(t.app.project->surface_at(x + z * 16), want) << x << "," << z;
    }
  }
  EXPECT_TRUE(t.app.mcp_posterize.session) << "the session stays open";
  t.app.undo_step();
  EXPECT_EQ(t.surface(), before);
}

TEST(PosterizeApply, SmoothedShadesSmoothTheirMaterialsOutsideTheUndoStep) {
  Poster t;
  core::Material& grass = t.app.project_mut()->materials[1];
  grass.blocks.push_back(core::BlockMix{grass.blocks[0]});
  grass.blocks[0].block = "minecraft:stone";
  grass.smooth_blocks = {"minecraft:stone_slab"};
  t.open(t.map_picture(), R"(, "colors": 3)");
  t.call(R"({"action": "assign", "index": 0, "material": 1, "smooth": true})");
  t.call(R"({"action": "assign", "index": 1, "material": 2})");
  t.app.dirty = false;
  ASSERT_EQ(t.call(R"({"action": "apply"})").substr(0, 22), "Posterization applied:");
  const std::vector<std::string>& ids = t.app.block_provider->all_ids();
  const core::Material& m = t.app.project->materials[1];
  EXPECT_TRUE(m.smooth);
  EXPECT_EQ(m.smooth_blocks, (std::vector<std::string>{"minecraft:stone_slab",
                                                       block_widgets::pick_cover_block("minecraft:grass_block", ids)}));
  EXPECT_NE(m.smooth_blocks[1], "") << "a layered form was picked";
  EXPECT_FALSE(t.app.project->materials[2].smooth) << "its shade is not smoothed";
  EXPECT_TRUE(t.app.dirty);
  t.app.undo_step();
  EXPECT_TRUE(t.app.project->materials[1].smooth) << "material changes are not undone with the cells";
}

TEST(PosterizeApply, RefusedUnderLowMemoryAndBusyWhileAJobHoldsTheProject) {
  Poster t;
  t.open(t.map_picture(), R"(, "colors": 3)");
  t.call(R"({"action": "assign", "index": 0, "material": 1, "smooth": true})");
  const std::vector<uint8_t> before = t.surface();
  t.f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, 2000};
  EXPECT_EQ(t.call(R"({"action": "apply"})"), t.app.locale.get("dialog.ram_low_body").str());
  EXPECT_FALSE(t.app.project->materials[1].smooth);
  t.f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, uint64_t{1} << 29};

  std::shared_ptr<core::TerrainProject> job = t.app.project;
  EXPECT_EQ(t.call(R"({"action": "apply"})"), std::string(kRetryText));
  EXPECT_FALSE(t.app.undo.capturing());
  EXPECT_FALSE(job->materials[1].smooth) << "smoothing waits for the project too";
  job.reset();
  EXPECT_EQ(t.surface(), before);
  EXPECT_EQ(t.app.undo.undo_count(), 0u);
  EXPECT_EQ(t.call(R"({"action": "apply"})"), "Posterization applied: 96 cells painted, 2 shade(s) skipped.");
  EXPECT_EQ(t.app.undo.undo_count(), 1u);
}

TEST(PosterizeApply, AFloatTheUserHoldsIsPutBackFirstAndTheUndoGivesTheTerrainFromBeforeIt) {
  Poster t;
  core::TerrainProject& p = *t.app.project_mut();
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, 60.0f + static_cast<float>(i % 16));
    p.set_surface_at(i, static_cast<uint8_t>(i % 3));
  }
  const std::vector<uint8_t> before = t.surface();
  std::vector<float> heights;
  for (uint64_t i = 0; i < p.cells(); ++i) heights.push_back(p.height_at(i));
  auto mask = std::make_shared<core::SelectionMask>(16, 12);
  for (uint32_t z = 2; z <= 5; ++z) {
    for (uint32_t x = 2; x <= 5; ++x) mask->insert(x, z);
  }
  t.app.selection.mask = mask;
  ++t.app.selection_revision;
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  ASSERT_TRUE(selection::float_selection(t.app.tools.content, t.app, nullptr, all, true, false, {}));
  ASSERT_TRUE(t.app.tools.content.floating.has_value());

  t.open(t.map_picture(), R"(, "colors": 3)");
  t.call(R"({"action": "assign", "index": 2, "material": 4})");
  ASSERT_EQ(t.call(R"({"action": "apply"})").substr(0, 22), "Posterization applied:");
  EXPECT_FALSE(t.app.tools.content.floating.has_value());
  ASSERT_EQ(t.app.undo.undo_count(), 1u) << "the float was dropped, not committed";
  t.app.undo_step();
  EXPECT_EQ(t.surface(), before);
  for (uint64_t i = 0; i < t.app.project->cells(); ++i) ASSERT_EQ(t.app.project->height_at(i), heights[i]) << i;
}

TEST(PosterizeApply, AShadeWhoseMaterialWasDeletedIsSkipped) {
  Poster t;
  t.open(t.map_picture(), R"(, "colors": 3)");
  t.call(R"({"action": "assign", "index": 0, "material": 1})");
  t.call(R"({"action": "assign", "index": 1, "material": 5})");
  core::TerrainProject& p = *t.app.project_mut();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, 0);
  p.materials.pop_back();  // material 5 is gone
  const Value status = json(t.call(R"({"action": "status"})"));
  EXPECT_EQ(at(at(status, "groups").as_array()[1], "material").as_i64(), 5);
  EXPECT_TRUE(at(at(status, "groups").as_array()[1], "material_name").is_null());
  EXPECT_EQ(t.call(R"({"action": "apply"})"), "Posterization applied: 96 cells painted, 2 shade(s) skipped.");
  for (uint64_t i = 0; i < t.app.project->cells(); ++i) ASSERT_LT(t.app.project->surface_at(i), 5u) << i % 16;
  t.app.project_mut()->materials.resize(1);  // material 1 too
  EXPECT_EQ(t.call(R"({"action": "apply"})"), "No shade has a material: use action 'assign'.");
  EXPECT_EQ(t.app.undo.undo_count(), 1u);
}

TEST(PosterizeApply, DenseAndPagedProjectsGetTheSameCellsAndUndoRestoresThem) {
  std::vector<std::vector<uint8_t>> painted;
  for (const bool paged : {false, true}) {
    SCOPED_TRACE(paged);
    Poster t;
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(530, 6).value());
    Poster::set_materials(*p);
    for (uint64_t i = 0; i < p->cells(); ++i) p->set_surface_at(i, static_cast<uint8_t>(i % 7 == 0 ? 4 : 3));
    if (paged) {
      ASSERT_EQ(p->maybe_enable_paging(uint64_t{1} << 12), std::nullopt);
      ASSERT_TRUE(p->is_paged());
    }
    t.app.replace_project(std::move(p));
    t.app.undo.clear();
    const std::vector<uint8_t> before = t.surface();
    t.open(t.map_picture(), R"(, "colors": 3)");
    t.call(R"({"action": "assign", "index": 0, "material": 1})");
    t.call(R"({"action": "assign", "index": 2, "material": 0})");
    EXPECT_EQ(t.call(R"({"action": "apply"})").substr(0, 22), "Posterization applied:");
    painted.push_back(t.surface());
    EXPECT_EQ(painted.back()[0], 1);
    EXPECT_EQ(painted.back()[529], 0);
    EXPECT_EQ(painted.back()[300], before[300]) << "green keeps its cells";
    t.app.undo_step();
    EXPECT_EQ(t.surface(), before);
  }
  EXPECT_EQ(painted[0], painted[1]);
}

// ---- import_colormap ------------------------------------------------------------------------------

TEST(ImportColormap, AListGivesTheShadesTheirMaterialsInOrderSkippingNonIntegers) {
  Poster t;
  struct Case {
    std::string_view materials;
    std::vector<uint8_t> columns;  // the surface of columns 0 (red), 8 (green) and 15 (blue)
    std::string reply;
  };
  const Case cases[] = {
      {R"([4, "x", 2])", {4, 2, 5}, "Posterization applied: 156 cells painted, 1 shade(s) skipped."},
      {R"([99, -3, 1.5, 3, 0])", {5, 0, 3}, "Posterization applied: 192 cells painted, 0 shade(s) skipped."},
      {R"([1])", {1, 5, 5}, "Posterization applied: 96 cells painted, 2 shade(s) skipped."},
  };
  for (const Case& c : cases) {
    Poster fresh;
    const std::string args = R"({"path": ")" + fresh.map_picture() + R"(", "colors": 3, "materials": )" +
                             std::string(c.materials) + "}";
    const std::string reply = answer_of(run(fresh.app, "import_colormap", args));
    EXPECT_EQ(reply, c.reply) << c.materials;
    EXPECT_EQ(fresh.app.agent_calls.mcp_step_labels.at(*fresh.app.undo.last_id()), "import_colormap: " + reply);
    const std::vector<uint8_t> s = fresh.surface();
    EXPECT_EQ((std::vector<uint8_t>{s[16], s[8 + 16], s[15 + 16]}), c.columns) << c.materials;
    EXPECT_FALSE(fresh.app.mcp_posterize.session);
  }
  // An open session is replaced, then closed.
  t.open(t.wide_picture());
  EXPECT_EQ(answer_of(run(t.app, "import_colormap", R"({"path": ")" + t.map_picture() + R"(", "materials": [1]})"))
                .substr(0, 22),
            "Posterization applied:");
  EXPECT_FALSE(t.app.mcp_posterize.session);
}

TEST(ImportColormap, AutoModeTakesTheNearestBlocksAndEveryErrorAfterTheOpenClosesTheSession) {
  Poster t;
  const std::string picture = t.map_picture();
  t.app.mcp_posterize.block_colors = render::block_textures::BlockColors{
      {"minecraft:red_wool", lab_of({190, 40, 40})}, {"minecraft:lime_wool", lab_of({40, 170, 60})},
      {"minecraft:blue_wool", lab_of({40, 60, 190})}};
  const std::string args = R"({"path": ")" + picture + R"(", "colors": 3})";
  EXPECT_EQ(answer_of(run(t.app, "import_colormap", args)), "Posterization applied: 192 cells painted, 0 shade(s) skipped.");
  const core::TerrainProject& p = *t.app.project;
  ASSERT_EQ(p.materials.size(), 8u) << "red and lime made, blue reused";
  EXPECT_EQ(p.materials[6].name, "Red Wool");
  EXPECT_EQ(p.materials[7].name, "Lime Wool");
  const std::vector<uint8_t> s = t.surface();
  EXPECT_EQ((std::vector<uint8_t>{s[0], s[8], s[15]}), (std::vector<uint8_t>{6, 7, 5}));
  EXPECT_FALSE(t.app.mcp_posterize.session);

  struct Case {
    std::string_view name;
    std::function<void()> setup;
    std::string want;
  };
  std::shared_ptr<core::TerrainProject> job;
  const Case errors[] = {
      {"no block colours", [&] { t.app.mcp_posterize.block_colors = render::block_textures::BlockColors{}; },
       "Block color table unavailable: import a Minecraft JAR, or force the materials."},
      {"a full palette",
       [&] {
         t.app.mcp_posterize.block_colors = render::block_textures::BlockColors{{"minecraft:gold_block", lab_of(kRed)}};
         core::TerrainProject& q = *t.app.project_mut();
         while (q.materials.size() < 256) q.materials.push_back(solid("Mix", {1, 2, 3}, "minecraft:stone"));
       },
       "Material palette full (256 max)."},
      {"a job holding the project", [&] { job = t.app.project; }, std::string(kRetryText)},
  };
  for (const Case& c : errors) {
    t.open(t.wide_picture());
    c.setup();
    EXPECT_EQ(answer_of(run(t.app, "import_colormap", args)), c.want) << c.name;
    EXPECT_FALSE(t.app.mcp_posterize.session) << c.name;
  }
  job.reset();
  // An open that fails leaves an earlier session as it was.
  t.open(t.wide_picture());
  EXPECT_EQ(answer_of(run(t.app, "import_colormap", R"({"colors": 3})")), "Missing field 'path' (image).");
  EXPECT_TRUE(t.app.mcp_posterize.session);
  EXPECT_EQ(t.app.undo.undo_count(), 1u);
}

}  // namespace
}  // namespace quarrend::app

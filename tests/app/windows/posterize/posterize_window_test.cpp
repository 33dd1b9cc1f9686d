#include "app/windows/posterize/posterize_window.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>

#include "app/kit/keymap/input_frame.hpp"
#include "core/image/resize_triangle.hpp"
#include "io/image/encode.hpp"
#include "io/image/png.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "support/app_fixture.hpp"
#include "support/broken_tile.hpp"
#include "support/encoded_tiles.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::posterize {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPicW = 60, kPicH = 40;

// Three vertical bands: red, green, blue (8-bit pictures), or dark, mid and light grey.
std::vector<uint8_t> band_rgb(bool grey) {
  std::vector<uint8_t> rgb(size_t{kPicW} * kPicH * 3);
  for (uint32_t y = 0; y < kPicH; ++y) {
    for (uint32_t x = 0; x < kPicW; ++x) {
      const uint32_t band = x * 3 / kPicW;
      uint8_t* p = rgb.data() + (size_t{y} * kPicW + x) * 3;
      for (uint32_t c = 0; c < 3; ++c) p[c] = grey ? static_cast<uint8_t>(30 + band * 100) : (band == c ? 220 : 20);
    }
  }
  return rgb;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xff);
  b.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// A 24-bit bottom-up BMP: file header, BITMAPINFOHEADER, rows padded to 4 bytes, BGR.
void write_bmp(const fs::path& path, const std::vector<uint8_t>& rgb) {
  const uint32_t row = (kPicW * 3 + 3) & ~3u;
  std::vector<uint8_t> b = {'B', 'M'};
  put32(b, 54 + row * kPicH);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, kPicW);
  put32(b, kPicH);
  put16(b, 1);
  put16(b, 24);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (uint32_t y = kPicH; y-- > 0;) {
    for (uint32_t x = 0; x < kPicW; ++x) {
      const uint8_t* p = rgb.data() + (size_t{y} * kPicW + x) * 3;
      b.insert(b.end(), {p[2], p[1], p[0]});
    }
    b.resize(b.size() + row - kPicW * 3, 0);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

enum class Kind { Png8, Png16, Jpeg, Bmp, Tiff };

fs::path write_picture(const fs::path& dir, Kind kind) {
  const std::vector<uint8_t> rgb = band_rgb(kind == Kind::Png16);
  switch (kind) {
    case Kind::Png8:
      EXPECT_TRUE(io::image::write_rgb8(dir / "p.png", kPicW, kPicH, rgb).has_value());
      return dir / "p.png";
    case Kind::Jpeg:
      EXPECT_TRUE(io::image::write_rgb8(dir / "p.jpg", kPicW, kPicH, rgb).has_value());
      return dir / "p.jpg";
    case Kind::Tiff:
      EXPECT_TRUE(io::image::write_rgb8(dir / "p.tif", kPicW, kPicH, rgb).has_value());
      return dir / "p.tif";
    case Kind::Bmp: write_bmp(dir / "p.bmp", rgb); return dir / "p.bmp";
    case Kind::Png16: {
      core::image::Grey16Image g{kPicW, kPicH, std::vector<uint16_t>(size_t{kPicW} * kPicH)};
      for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = static_cast<uint16_t>(rgb[i * 3] * 257);
      EXPECT_TRUE(io::image::write_png_grey16(dir / "p16.png", g).has_value());
      return dir / "p16.png";
    }
  }
  return {};
}

// A project of 300 × 200 cells with 250 materials, every cell on material 249.
std::shared_ptr<core::TerrainProject> project_250(bool paged) {
  auto p = test::flat_project(300, 200, 64.0f);
  p->materials.clear();
  p->material_order.clear();
  for (size_t i = 0; i < 250; ++i) {
    p->materials.push_back(core::Material::solid("M" + std::to_string(i), {1, 2, 3}, "minecraft:stone"));
    p->material_order.push_back(i);
  }
  for (uint64_t i = 0; i < p->cells(); ++i) p->set_surface_at(i, 249);
  if (paged) {
    EXPECT_EQ(p->maybe_enable_paging(uint64_t{1} << 16), std::nullopt);
    EXPECT_TRUE(p->is_paged());
  }
  return p;
}

struct Poster {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  AppContext ctx;
  render::TerrainRenderer renderer;
  render::LayerGroupState flags;
  std::optional<PosterizeDialog> slot;
  std::vector<std::string> retired;
  std::shared_ptr<test::FakeServices> services = std::make_shared<test::FakeServices>();

  explicit Poster(std::shared_ptr<core::TerrainProject> p = test::flat_project(8, 8, 64.0f)) {
    ctx.project = std::move(p);
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.services = services;
    flags.eye.assign(ctx.project->materials.size(), true);
    flags.only.assign(ctx.project->materials.size(), false);
  }
  core::TerrainProject& p() { return *ctx.project; }
  ApplyDeps deps() { return {ctx, renderer, flags}; }
  std::optional<size_t> row_of(uint8_t channel) const {
    for (size_t r = 0; r < slot->groups.size(); ++r) {
      const PosterColor& c = slot->groups[r].color;
      if (c[channel] > 120 && c[(channel + 1) % 3] < 120 && c[(channel + 2) % 3] < 120) return r;
    }
    return std::nullopt;
  }
};

// What a cell must become: the nearest group of its sampled colour and that group's material.
std::vector<uint8_t> expected_surface(const PosterPicture& picture, const std::vector<ColorGroup>& groups,
                                      const std::vector<std::optional<uint8_t>>& paint, uint32_t w, uint32_t d,
                                      uint8_t old) {
  const core::image::Rgba8Image& src = picture.image;
  core::image::Rgb8Image rgb{src.width, src.height, {}};
  for (size_t i = 0; i < src.pixel_count(); ++i) {
    rgb.pixels.insert(rgb.pixels.end(), &src.pixels[i * 4], &src.pixels[i * 4 + 3]);
  }
  if (picture.wide_channels) rgb = core::image::resize_triangle(rgb, w, d);
  const auto sampler = core::posterize::GridSampler::make(rgb, w, d);
  std::vector<uint8_t> out(size_t{w} * d);
  for (uint32_t z = 0; z < d; ++z) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t g = core::posterize::nearest_group(sampler.pixel(x, z), groups);
      out[size_t{z} * w + x] = paint[g] ? *paint[g] : old;
    }
  }
  return out;
}

TEST(PosterizeWindow, RealPicturesPaintTheSurfaceRenumberNewMaterialsAndUndoAsOneStep) {
  for (const bool paged : {false, true}) {
    for (const Kind kind : {Kind::Png8, Kind::Png16, Kind::Jpeg, Kind::Bmp, Kind::Tiff}) {
      const std::string name = std::string(paged ? "paged " : "dense ") + std::to_string(static_cast<int>(kind));
      Poster f(project_250(paged));
      open_picture(f.ctx, f.slot, write_picture(f.dir.path(), kind));
      ASSERT_TRUE(f.slot) << name << ": " << f.ctx.status;
      EXPECT_EQ(f.ctx.status, "Posterization image loaded");
      EXPECT_EQ(f.slot->source_image.wide_channels, kind == Kind::Png16) << name;
      f.slot->set_color_count(3);
      ASSERT_EQ(f.slot->groups.size(), 3u) << name;
      // Pending A (made first) and B; the first row using a pending one uses B, a later one A;
      // C is made but used by no row; the third row paints project material 7.
      PosterizeDialog& d = *f.slot;
      d.groups[0].color = {1, 1, 1};
      ASSERT_TRUE(d.create_material_for_row(0, 250));  // A
      d.groups[0].color = {2, 2, 2};
      ASSERT_TRUE(d.create_material_for_row(0, 250));  // B
      d.groups[0].color = {3, 3, 3};
      ASSERT_TRUE(d.create_material_for_row(0, 250));  // C, then reassigned below
      d.recompute_keep_locks();                        // the rows' colours come back
      d.groups[0].material = pending_ref(1);
      d.groups[1].material = pending_ref(0);
      d.groups[2].material = 7;
      d.groups[2].smooth = true;
      const PosterPicture picture = d.source_image;
      const std::vector<ColorGroup> groups = d.groups;
      const test::Slots before = test::encoded(f.p());
      press_apply(f.slot, f.deps(), f.retired);
      EXPECT_FALSE(f.slot) << name;
      EXPECT_EQ(f.ctx.status, "Posterization applied") << name;
      ASSERT_EQ(f.p().materials.size(), 252u) << name;
      EXPECT_EQ(f.p().materials[250].name, "Material 252") << name;  // B
      EXPECT_EQ(f.p().materials[251].name, "Material 251") << name;  // A
      EXPECT_EQ(f.p().material_order.back(), 251u) << name;
      EXPECT_EQ(f.flags.eye.size(), 252u) << name;
      EXPECT_TRUE(f.p().materials[7].smooth) << name;
      EXPECT_EQ(f.p().materials[7].smooth_blocks, std::vector<std::string>{"minecraft:stone"}) << name;
      const std::vector<std::optional<uint8_t>> paint{uint8_t{250}, uint8_t{251}, uint8_t{7}};
      const std::vector<uint8_t> want = expected_surface(picture, groups, paint, 300, 200, 249);
      std::vector<uint8_t> got(want.size());
      for (uint64_t i = 0; i < got.size(); ++i) got[i] = f.p().surface_at(i);
      EXPECT_EQ(got, want) << name;
      // Band centres: every group painted something.
      for (const uint8_t m : {250, 251, 7}) {
        EXPECT_NE(std::count(got.begin(), got.end(), m), 0) << name << " " << int(m);
      }
      EXPECT_TRUE(f.ctx.dirty);
      EXPECT_EQ(f.ctx.dirty_regions, (std::set<std::pair<int64_t, int64_t>>{{0, 0}})) << name;
      ASSERT_EQ(f.ctx.undo.undo_count(), 1u) << name;
      ASSERT_TRUE(f.ctx.undo.undo(f.p()));
      EXPECT_EQ(test::encoded(f.p()), before) << name;
    }
  }
}

TEST(PosterizeWindow, AnApplyWithoutAssignmentsChangesNoCellButStillReports) {
  Poster f(project_250(false));
  open_picture(f.ctx, f.slot, write_picture(f.dir.path(), Kind::Png8));
  ASSERT_TRUE(f.slot);
  const test::Slots before = test::encoded(f.p());
  press_apply(f.slot, f.deps(), f.retired);
  EXPECT_FALSE(f.slot);
  EXPECT_EQ(test::encoded(f.p()), before);
  EXPECT_EQ(f.p().materials.size(), 250u);
  EXPECT_TRUE(f.ctx.dirty);
  EXPECT_EQ(f.ctx.status, "Posterization applied");
}

TEST(PosterizeWindow, MaterialsPastTheLimitAreRefusedWithTheLayerLimitStatus) {
  Poster f(project_250(false));
  open_picture(f.ctx, f.slot, write_picture(f.dir.path(), Kind::Png8));
  ASSERT_TRUE(f.slot);
  for (uint8_t i = 0; i < 6; ++i) {
    f.slot->groups[0].color = {i, 0, 0};
    press_new_material(f.ctx, *f.slot, 0);
  }
  EXPECT_EQ(f.slot->pending_materials.size(), 6u);
  f.ctx.status.clear();
  f.slot->groups[1].color = {50, 50, 50};
  press_new_material(f.ctx, *f.slot, 1);
  EXPECT_EQ(f.ctx.status, "No room for another layer of this kind");
  f.ctx.status.clear();
  press_suggestion(f.ctx, *f.slot, 1, "minecraft:dirt");
  EXPECT_EQ(f.ctx.status, "No room for another layer of this kind");
  EXPECT_EQ(f.slot->pending_materials.size(), 6u);
  EXPECT_FALSE(f.slot->groups[1].material);
}

TEST(PosterizeWindow, AnApplyThatCannotRunKeepsTheWindowAndChangesNothing) {
  enum class Why { JobHoldsProject, ColormapExport, NoMemory };
  for (const Why why : {Why::JobHoldsProject, Why::ColormapExport, Why::NoMemory}) {
    Poster f(project_250(false));
    open_picture(f.ctx, f.slot, write_picture(f.dir.path(), Kind::Png8));
    ASSERT_TRUE(f.slot);
    press_new_material(f.ctx, *f.slot, 0);
    f.slot->groups[1].material = 3;
    f.slot->groups[1].smooth = true;
    std::shared_ptr<core::TerrainProject> job_share;
    if (why == Why::JobHoldsProject) job_share = f.ctx.project;
    if (why == Why::ColormapExport) f.ctx.jobs.colormap.emplace();
    if (why == Why::NoMemory) f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, uint64_t{1} << 10};
    const test::Slots before = test::encoded(f.p());
    const std::vector<core::Material> materials = f.p().materials;
    f.ctx.status.clear();
    press_apply(f.slot, f.deps(), f.retired);
    ASSERT_TRUE(f.slot) << int(why);
    EXPECT_EQ(f.slot->pending_materials.size(), 1u);
    EXPECT_TRUE(f.slot->groups[0].material);
    EXPECT_EQ(f.p().materials, materials) << int(why);
    EXPECT_EQ(test::encoded(f.p()), before) << int(why);
    EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
    EXPECT_EQ(f.flags.eye.size(), 250u);
    if (why == Why::NoMemory) {
      ASSERT_TRUE(f.ctx.message);
      EXPECT_EQ(f.ctx.message->title, "Not enough memory");
    } else {
      EXPECT_EQ(f.ctx.status, "A background task is using the project; nothing was changed.") << int(why);
    }
  }
}

TEST(PosterizeWindow, AnUnreadableTileSaysTheUndoStepIsIncomplete) {
  test::BrokenTile broken;
  auto p = std::make_shared<core::TerrainProject>(std::move(broken.p));
  Poster f(std::move(p));
  open_picture(f.ctx, f.slot, write_picture(f.dir.path(), Kind::Png8));
  ASSERT_TRUE(f.slot);
  for (ColorGroup& g : f.slot->groups) g.material = 0;
  press_apply(f.slot, f.deps(), f.retired);
  EXPECT_FALSE(f.slot);
  EXPECT_EQ(f.ctx.status.rfind("Part of this change could not be kept for undo", 0), 0u) << f.ctx.status;
}

TEST(PosterizeWindow, OpeningKeepsTheOpenDialogsColourCountAndClosingStartsAgainAtFour) {
  Poster f;
  const fs::path pic = write_picture(f.dir.path(), Kind::Png8);
  open_picture(f.ctx, f.slot, pic);
  ASSERT_TRUE(f.slot);
  EXPECT_EQ(f.slot->color_count, 4u);
  f.slot->set_color_count(6);
  open_picture(f.ctx, f.slot, pic);
  EXPECT_EQ(f.slot->color_count, 6u);
  request_close(f.slot, f.retired);
  EXPECT_FALSE(f.slot);
  open_picture(f.ctx, f.slot, pic);
  EXPECT_EQ(f.slot->color_count, 4u);
}

TEST(PosterizeWindow, ClosingAsksOnlyWhenThereAreAssignments) {
  Poster f;
  open_picture(f.ctx, f.slot, write_picture(f.dir.path(), Kind::Png8));
  ASSERT_TRUE(f.slot);
  // A pending material counts even when every row is ignored.
  press_new_material(f.ctx, *f.slot, 0);
  f.slot->groups[0].material.reset();
  request_close(f.slot, f.retired);
  ASSERT_TRUE(f.slot);
  EXPECT_TRUE(f.slot->confirm_close);
}

TEST(PosterizeWindow, TheImportCommandOffersTheImageFilterAndOpensThePicture) {
  test::AppFixture f;
  test::TempDir dir;
  f.services->open_answer = write_picture(dir.path(), Kind::Tiff);
  f.app->open_posterize_dialog();
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].label, "Image");
  EXPECT_EQ(f.services->last_filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "bmp", "tiff", "tif"}));
  ASSERT_TRUE(f.app->dialogs.posterize);
  EXPECT_EQ(f.app->status, "Posterization image loaded");
  // The dialog host draws it; a cancelled picker changes nothing.
  f.frame();
  EXPECT_NE(ImGui::FindWindowByName("Posterization###posterize"), nullptr);
  f.services->open_answer.reset();
  f.app->open_posterize_dialog();
  EXPECT_TRUE(f.app->dialogs.posterize);
}

// The dialog's first frame takes the block provider's ids and colours, so a shade's suggestions
// name real blocks, nearest first.
TEST(PosterizeWindow, TheFirstFrameTakesTheProvidersBlocksForTheSuggestions) {
  test::AppFixture f;
  test::TempDir dir;
  f.services->open_answer = write_picture(dir.path(), Kind::Png8);
  f.app->open_posterize_dialog();
  ASSERT_TRUE(f.app->dialogs.posterize);
  f.frame();
  ASSERT_TRUE(f.app->dialogs.posterize);
  PosterizeDialog& d = *f.app->dialogs.posterize;
  const render::block_textures::BlockColors& colors = f.app->block_provider->block_colors();
  ASSERT_FALSE(colors.empty());
  EXPECT_EQ(d.block_ids, f.app->block_provider->all_ids());
  ASSERT_EQ(d.block_colors.size(), colors.size());
  EXPECT_EQ(d.block_colors.front().first, colors.front().first);
  const auto& [id, lab] = colors.front();
  const std::vector<std::string>& near = d.suggestions_for(core::color::lab_to_srgb({lab[0], lab[1], lab[2]}));
  EXPECT_EQ(near.size(), std::min<size_t>(50, colors.size()));
  EXPECT_NE(std::find(near.begin(), near.end(), id), near.end()) << "a block is among the blocks nearest its colour";
}

// The window drawn headless: its textures, the confirmation and Escape while picking.
struct WindowFixture : Poster {
  test::HeadlessGui gui;
  WindowFixture() { use_glfw_key_codes(gui.io()); }
  void frame() {
    gui.new_frame();
    draw_window(slot, {ctx, renderer, flags, &gui.textures(), {}, retired, 42});
    gui.end_frame();
  }
};

TEST(PosterizeWindow, TheWindowUploadsItsPicturesAndEscapeStopsPickingWithoutChangingRows) {
  WindowFixture f;
  open_picture(f.ctx, f.slot, write_picture(f.dir.path(), Kind::Png8));
  ASSERT_TRUE(f.slot);
  f.frame();
  ASSERT_TRUE(f.slot);
  EXPECT_FALSE(f.slot->dirty);
  EXPECT_TRUE(f.gui.textures().find("posterize_original"));
  EXPECT_TRUE(f.gui.textures().find("posterize_result"));
  EXPECT_NE(ImGui::FindWindowByName("Posterization###posterize"), nullptr);
  f.slot->picking_row = 1;
  const std::vector<ColorGroup> rows = f.slot->groups;
  f.gui.io().KeysDown[GLFW_KEY_ESCAPE] = true;
  f.frame();
  f.gui.io().KeysDown[GLFW_KEY_ESCAPE] = false;
  EXPECT_FALSE(f.slot->picking_row);
  EXPECT_EQ(f.slot->groups, rows);
  // With an assignment the close shows the confirmation; the window stays drawn with it.
  f.slot->groups[0].material = 0;
  request_close(f.slot, f.retired);
  f.frame();
  f.frame();
  ASSERT_TRUE(f.slot);
  EXPECT_NE(ImGui::FindWindowByName("Unapplied changes###posterize_unsaved"), nullptr);
  close_dialog(f.slot, f.retired);
  EXPECT_EQ(f.retired, (std::vector<std::string>{"posterize_result", "posterize_original"}));
}

}  // namespace
}  // namespace quarrend::app::posterize

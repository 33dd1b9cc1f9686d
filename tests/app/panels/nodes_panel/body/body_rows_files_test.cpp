// The rows of ImageInput and ExportHeightmap bodies: the picture's thumbnail and state, made only
// when the file's fingerprint changes; the "Choose an image…" and "Export…" buttons clicked
// through ImGui, with the dialogs answered by the fake services.
#include <gtest/gtest.h>

#include "app/panels/nodes_panel/body/body.hpp"
#include "body_harness.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using test::BodyHarness;

core::SharedRgbImage picture(uint32_t w, uint32_t h) {
  auto img = std::make_shared<core::image::Rgb8Image>();
  img->width = w;
  img->height = h;
  img->pixels.assign(size_t{w} * h * 3, 90);
  return img;
}

struct ThumbCase {
  uint32_t w, h, tw, th;
};

TEST(NodeFileRows, ThumbnailFitsInto128PixelsAtTheRightSize) {
  for (const ThumbCase c : {ThumbCase{1000, 500, 128, 64}, ThumbCase{1920, 1080, 128, 72},
                            ThumbCase{100, 40, 100, 40}, ThumbCase{3000, 1, 128, 1}}) {
    BodyHarness h;
    const uint32_t id = h.add(core::kinds::ImageInput{"/pictures/map.png"});
    h.ctx.node_images["/pictures/map.png"] = NodeImageEntry{7, picture(c.w, c.h)};
    render::UiTextureStore& store = h.f.gui.textures();
    BodyDeps d{.ctx = h.ctx, .ui = h.ui, .textures = &store, .sources = {}};
    BodyValues v;
    prepare_file_values(d, id, v);
    const std::string name = "nodes_img_" + std::to_string(id);
    ASSERT_TRUE(v.image) << c.w;
    EXPECT_EQ(v.image->name, "map.png");
    EXPECT_FALSE(v.image->missing);
    EXPECT_TRUE(v.image->thumbnail);
    ASSERT_TRUE(store.find(name));
    EXPECT_EQ(store.find(name)->width, c.tw) << c.w << " x " << c.h;
    EXPECT_EQ(store.find(name)->height, c.th) << c.w << " x " << c.h;
    EXPECT_EQ(store.find(name)->filter, render::TextureFilter::Linear);
    EXPECT_EQ(h.ui.image_thumbs.at(id), (std::pair<std::string, uint64_t>{name, 7}));
  }
}

TEST(NodeFileRows, ThumbnailFollowsTheFingerprintAndAFailedFileShowsMissing) {
  BodyHarness h;
  const uint32_t id = h.add(core::kinds::ImageInput{"/pictures/map.png"});
  render::UiTextureStore& store = h.f.gui.textures();
  BodyDeps d{.ctx = h.ctx, .ui = h.ui, .textures = &store, .sources = {}};
  const std::string name = "nodes_img_" + std::to_string(id);
  const auto prepare = [&] {
    BodyValues v;
    prepare_file_values(d, id, v);
    return v;
  };
  // Not loaded yet: the name, no picture, not missing.
  BodyValues v = prepare();
  ASSERT_TRUE(v.image);
  EXPECT_FALSE(v.image->missing);
  EXPECT_FALSE(v.image->thumbnail);
  EXPECT_FALSE(store.find(name));

  h.ctx.node_images["/pictures/map.png"] = NodeImageEntry{7, picture(64, 32)};
  prepare();
  // Another picture under the same fingerprint is not looked at: the thumbnail stays.
  h.ctx.node_images["/pictures/map.png"] = NodeImageEntry{7, picture(32, 32)};
  prepare();
  EXPECT_EQ(store.find(name)->width, 64u);
  // A new fingerprint makes it again.
  h.ctx.node_images["/pictures/map.png"] = NodeImageEntry{8, picture(32, 32)};
  prepare();
  EXPECT_EQ(store.find(name)->width, 32u);
  EXPECT_EQ(h.ui.image_thumbs.at(id).second, 8u);

  // The file can no longer be read: missing, no thumbnail, the path kept.
  h.ctx.node_images["/pictures/map.png"] = NodeImageEntry{9, nullptr};
  v = prepare();
  EXPECT_TRUE(v.image->missing);
  EXPECT_FALSE(v.image->thumbnail);
  EXPECT_EQ(h.edited().kind.get<core::kinds::ImageInput>()->path, "/pictures/map.png");

  // An empty path: nothing but the button.
  h.edited().kind = core::kinds::ImageInput{""};
  v = prepare();
  ASSERT_TRUE(v.image);
  EXPECT_EQ(v.image->name, "");
  EXPECT_FALSE(v.image->missing);
  EXPECT_FALSE(v.image->thumbnail);
}

TEST(NodeFileRows, ChooseAnImageReplacesThePathOrChangesNothingWhenCancelled) {
  BodyHarness h;
  h.add(core::kinds::ImageInput{"old.png"});
  h.f.services->open_answer = std::nullopt;
  h.click("Choose an image…");
  EXPECT_EQ(h.f.services->open_pickers, 1);
  EXPECT_EQ(h.edited().kind.get<core::kinds::ImageInput>()->path, "old.png");
  EXPECT_FALSE(h.any_changed);
  ASSERT_EQ(h.f.services->last_filters.size(), 1u);
  EXPECT_EQ(h.f.services->last_filters[0].label, "Images");
  EXPECT_EQ(h.f.services->last_filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "bmp", "gif", "tga", "tiff", "tif", "webp"}));

  h.f.services->open_answer = std::filesystem::path("/pictures/new map.jpg");
  h.click("Choose an image…");
  EXPECT_EQ(h.edited().kind.get<core::kinds::ImageInput>()->path, "/pictures/new map.jpg");
  EXPECT_TRUE(h.any_changed);
}

struct ExportCase {
  const char* what;
  bool wired;
  std::optional<std::string> answer;  // the save dialog's file name in the folder; none: cancelled
  std::string status;
  std::optional<std::string> written;  // the file that exists afterwards
};

TEST(NodeFileRows, ExportButtonAsksForAFileThenExports) {
  const std::vector<ExportCase> cases = {
      {"wired, no extension", true, "heights", "Heightmap exported", "heights.png"},
      {"wired, png", true, "out.png", "Heightmap exported", "out.png"},
      {"cancelled", true, std::nullopt, "unchanged", std::nullopt},
      {"nothing wired", false, "none.png", "Nothing to apply", std::nullopt},
  };
  for (const ExportCase& c : cases) {
    BodyHarness h;
    quarrend::test::TempDir dir;
    h.ctx.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(8, 4).value()));
    const uint32_t id = h.add(core::kinds::ExportHeightmap{false});
    if (c.wired) h.wire(0);
    h.ctx.status = "unchanged";
    if (c.answer) h.f.services->save_answer = dir.path() / *c.answer;
    h.click("Export…");
    EXPECT_EQ(h.f.services->proposed_names, (std::vector<std::string>{"heightmap.png"})) << c.what;
    ASSERT_EQ(h.f.services->last_filters.size(), 1u) << c.what;
    EXPECT_EQ(h.f.services->last_filters[0].label, "PNG") << c.what;
    EXPECT_EQ(h.f.services->last_filters[0].extensions, (std::vector<std::string>{"png"})) << c.what;
    EXPECT_EQ(h.ctx.status, c.status) << c.what;
    if (c.written) {
      EXPECT_TRUE(std::filesystem::exists(dir.path() / *c.written)) << c.what;
      EXPECT_TRUE(h.ui.export_ranges.contains(id)) << c.what;
    } else {
      EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.what;
    }
    EXPECT_FALSE(h.any_changed) << c.what;  // an export changes no parameter
  }
}

TEST(NodeFileRows, NormalizeSwitchAndTheLastExportRange) {
  BodyHarness h;
  const uint32_t id = h.add(core::kinds::ExportHeightmap{true});
  h.click("Normalize (0..65535)");
  EXPECT_FALSE(h.edited().kind.get<core::kinds::ExportHeightmap>()->normalize);
  EXPECT_TRUE(h.any_changed);
  EXPECT_FALSE(h.ui.export_ranges.contains(id));
  EXPECT_EQ(export_range_text(12.0f, 250.5f), "min 12.0 \u00b7 max 250.5");
  EXPECT_EQ(export_range_text(-7.46f, 3.26f), "min -7.5 \u00b7 max 3.3");
}

}  // namespace
}  // namespace quarrend::app::nodes_panel

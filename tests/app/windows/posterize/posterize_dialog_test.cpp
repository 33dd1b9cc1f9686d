#include "app/windows/posterize/posterize_dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "render/ui_textures.hpp"

namespace quarrend::app {
namespace {

using posterize_panel::block_display_name;
using posterize_panel::keep_locked_rows;
using posterize_panel::nearest_blocks;
using posterize_panel::preview_size;

// A picture of w × h whose left third is red, middle third green and right third blue.
PosterPicture three_bands(uint32_t w = 30, uint32_t h = 10) {
  PosterPicture p;
  p.image = {w, h, std::vector<uint8_t>(size_t{w} * h * 4, 255)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = p.image.pixels.data() + (size_t{y} * w + x) * 4;
      const uint32_t band = x * 3 / w;
      px[0] = band == 0 ? 200 : 10;
      px[1] = band == 1 ? 200 : 10;
      px[2] = band == 2 ? 200 : 10;
    }
  }
  return p;
}

ColorGroup group(PosterColor c, bool locked, std::optional<size_t> material = std::nullopt) {
  ColorGroup g;
  g.color = c;
  g.locked = locked;
  g.material = material;
  return g;
}

TEST(PosterizeDialog, PreviewKeepsTheLongerSideAtMost1024AndEachSideAtLeastOne) {
  struct Case {
    uint32_t w, h, pw, ph;
  };
  const Case cases[] = {{4000, 1000, 1024, 256}, {600, 400, 600, 400}, {5000, 1, 1024, 1}, {1, 5000, 1, 1024}};
  for (const Case& c : cases) {
    EXPECT_EQ(preview_size(c.w, c.h), std::make_pair(c.pw, c.ph)) << c.w << " x " << c.h;
  }
  PosterPicture wide;
  wide.image = {4000, 1000, std::vector<uint8_t>(size_t{4000} * 1000 * 4, 0)};
  const PosterizeDialog d = PosterizeDialog::make(std::move(wide), 4);
  EXPECT_EQ(d.preview_width, 1024u);
  EXPECT_EQ(d.preview_height, 256u);
  EXPECT_EQ(d.preview_pixels.size(), size_t{1024} * 256);
  EXPECT_EQ(d.source_image.image.width, 4000u);  // the source stays untouched for the apply
}

TEST(PosterizeDialog, TheFirstClusteringUsesSeedOneSoTheSamePictureGivesTheSameGroups) {
  const PosterizeDialog a = PosterizeDialog::make(three_bands(), 3);
  const PosterizeDialog b = PosterizeDialog::make(three_bands(), 3);
  EXPECT_EQ(a.seed, 1u);
  EXPECT_EQ(a.groups, b.groups);
  ASSERT_EQ(a.groups.size(), 3u);
  for (const ColorGroup& g : a.groups) {
    EXPECT_FALSE(g.material);
    EXPECT_FALSE(g.locked);
    EXPECT_EQ(g.count, 100u);
  }
  EXPECT_TRUE(a.dirty);
}

TEST(PosterizeDialog, APickedColourIsLockedAndKeepsItsRowMaterialAndSmoothAcrossTheDice) {
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  const size_t row = 2;
  d.groups[row].material = 7;
  d.groups[row].smooth = true;
  d.picking_row = row;
  d.click_pixel(15, 5);  // a green pixel
  EXPECT_FALSE(d.picking_row);
  ASSERT_EQ(d.groups.size(), 3u);
  EXPECT_EQ(d.groups[row].color, (PosterColor{10, 200, 10}));
  EXPECT_TRUE(d.groups[row].locked);
  EXPECT_EQ(d.groups[row].material, 7u);
  EXPECT_TRUE(d.groups[row].smooth);
  for (uint64_t t : {uint64_t{0}, uint64_t{123456789}, uint64_t{987654321987}}) {
    d.new_seed(t);
    EXPECT_LT(d.seed, 1000000u);
    EXPECT_EQ(d.groups[row].color, (PosterColor{10, 200, 10}));
    EXPECT_EQ(d.groups[row].material, 7u);
    EXPECT_TRUE(d.groups[row].smooth);
  }
  // Unlocking lets the row go back to k-means order.
  d.unlock_row(row);
  EXPECT_TRUE(std::none_of(d.groups.begin(), d.groups.end(), [](const ColorGroup& g) { return g.locked; }));
}

TEST(PosterizeDialog, TheDiceSeedIsTheSplitMixOfTheClockAndTheOldSeed) {
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  const uint64_t t = 1700000000123456789ull;
  uint64_t x = t ^ 0x9e3779b97f4a7c15ull ^ ((uint64_t{1} << 17));
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  x ^= x >> 31;
  d.new_seed(t);
  EXPECT_EQ(d.seed, x % 1000000);
}

TEST(PosterizeDialog, ChangingTheColourCountDropsLocksMaterialsAndSmoothFlags) {
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  d.groups[0].locked = true;
  d.groups[0].material = 2;
  d.groups[0].smooth = true;
  d.picking_row = 1;
  d.dirty = false;
  d.set_color_count(2);
  EXPECT_EQ(d.color_count, 2u);
  EXPECT_EQ(d.groups.size(), 2u);
  EXPECT_FALSE(d.picking_row);
  EXPECT_TRUE(d.dirty);
  for (const ColorGroup& g : d.groups) {
    EXPECT_FALSE(g.locked);
    EXPECT_FALSE(g.material);
    EXPECT_FALSE(g.smooth);
  }
}

TEST(PosterizeDialog, LockedRowsKeepTheirSlotsAndTheRestFillsInOrder) {
  const PosterColor red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, grey{90, 90, 90};
  struct Case {
    const char* name;
    std::vector<ColorGroup> old_rows;
    std::vector<ColorGroup> clustered;
    std::vector<PosterColor> want;
  };
  const Case cases[] = {
      {"a locked row keeps its position",
       {group(grey, false), group(grey, false), group(red, true)},
       {group(red, true), group(green, false), group(blue, false)},
       {green, blue, red}},
      {"two locked rows of one colour take the matching groups in turn",
       {group(red, true), group(red, true), group(grey, false)},
       {group(red, true), group(green, false), group(blue, false)},
       {red, green, blue}},
      {"a locked row past the new slots gives its group to the first free slot",
       {group(grey, false), group(grey, false), group(grey, false), group(red, true)},
       {group(green, false), group(red, true), group(blue, false)},
       {red, green, blue}},
  };
  for (const Case& c : cases) {
    const std::vector<ColorGroup> rows = keep_locked_rows(c.old_rows, c.clustered);
    std::vector<PosterColor> got;
    for (const ColorGroup& g : rows) got.push_back(g.color);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(PosterizeDialog, ClickingAPixelWithoutAPickingRowFocusesItsGroup) {
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  auto store = render::make_null_texture_store();
  d.refresh(*store);
  EXPECT_FALSE(d.dirty);
  const std::vector<ColorGroup> before = d.groups;
  d.click_pixel(29, 9);  // blue
  ASSERT_TRUE(d.focus_row);
  EXPECT_EQ(d.groups[*d.focus_row].color[2], 200);
  EXPECT_EQ(d.groups, before);
  // A picked colour for a row that no longer exists is ignored, but the groups are reclustered.
  d.picking_row = 12;
  d.click_pixel(0, 0);
  EXPECT_TRUE(d.dirty);
  EXPECT_TRUE(std::none_of(d.groups.begin(), d.groups.end(), [](const ColorGroup& g) { return g.locked; }));
}

TEST(PosterizeDialog, NewMaterialIsInternedByColourAndBlock) {
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  d.groups[0].color = {10, 20, 30};
  ASSERT_TRUE(d.create_material_for_row(0, 3));
  ASSERT_EQ(d.pending_materials.size(), 1u);
  EXPECT_EQ(d.pending_materials[0].name, "Material 4");
  EXPECT_EQ(d.pending_materials[0].color, (core::Rgb{10, 20, 30}));
  ASSERT_EQ(d.pending_materials[0].blocks.size(), 1u);
  EXPECT_EQ(d.pending_materials[0].blocks[0].block, "minecraft:stone");
  EXPECT_EQ(d.pending_materials[0].smooth_prop, "layers");
  EXPECT_EQ(d.display_index(d.groups[0].material, 3), 3u);
  ASSERT_TRUE(d.create_material_for_row(0, 3));
  EXPECT_EQ(d.pending_materials.size(), 1u);
  EXPECT_EQ(d.display_index(d.groups[0].material, 3), 3u);
  EXPECT_TRUE(d.has_assignments());
  // The row keeps naming the same pending material when the project's list grows meanwhile.
  EXPECT_EQ(d.display_index(d.groups[0].material, 5), 5u);
  EXPECT_EQ(d.material_names(std::vector<core::Material>(5))[5], "Material 4");
  // A project index past the list counts as no material.
  EXPECT_EQ(d.display_index(size_t{9}, 5), std::nullopt);
}

TEST(PosterizeDialog, NoPendingMaterialIsAddedOnceProjectAndPendingHold256) {
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  const size_t project = 250;
  for (uint8_t i = 0; i < 6; ++i) {
    d.groups[0].color = {i, i, i};
    ASSERT_TRUE(d.create_material_for_row(0, project)) << int(i);
  }
  EXPECT_EQ(d.pending_materials.size(), 6u);
  d.groups[1].material.reset();
  d.groups[1].color = {99, 99, 99};
  EXPECT_FALSE(d.create_material_for_row(1, project));
  EXPECT_FALSE(d.take_suggested_block(1, project, "minecraft:dirt"));
  EXPECT_EQ(d.pending_materials.size(), 6u);
  EXPECT_FALSE(d.groups[1].material);
  // One already made is still found.
  d.groups[1].color = {3, 3, 3};
  EXPECT_TRUE(d.create_material_for_row(1, project));
  EXPECT_EQ(d.display_index(d.groups[1].material, project), project + 3);
}

TEST(PosterizeDialog, SuggestedBlocksAreColouredFromTheTable) {
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  d.block_colors = {{"minecraft:red_wool", core::color::srgb_to_lab(200, 20, 20)}};
  ASSERT_TRUE(d.take_suggested_block(0, 2, "minecraft:red_wool"));
  ASSERT_TRUE(d.take_suggested_block(1, 2, "custom:odd_block"));
  ASSERT_EQ(d.pending_materials.size(), 2u);
  EXPECT_EQ(d.pending_materials[0].name, "Red Wool");
  EXPECT_EQ(d.pending_materials[0].color, (core::Rgb{200, 20, 20}));
  EXPECT_EQ(d.pending_materials[1].color, (core::Rgb{160, 120, 90}));
  EXPECT_EQ(d.groups[1].material, pending_ref(1));
}

TEST(PosterizeDialog, BlockDisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"minecraft:stone", "Stone"},
      {"custom:my__block", "My Block"},
      {"minecraft:oak_planks[axis=y]", "Oak Planks"},
      {"plain_name", "Plain Name"},
      {"a:b:c_d", "B:c D"},
      {"minecraft:ßand", "SSand"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(block_display_name(id), name) << id;
}

TEST(PosterizeDialog, NearestBlocksAreTheClosestInLabNearestFirst) {
  std::vector<BlockColor> table;
  for (int i = 0; i < 12; ++i) {
    const auto v = static_cast<uint8_t>(i * 20);
    table.push_back({"b" + std::to_string(i), core::color::srgb_to_lab(v, v, v)});
  }
  EXPECT_EQ(nearest_blocks(table, {0, 0, 0}, 50).size(), 12u);
  EXPECT_EQ(nearest_blocks(table, {105, 105, 105}, 3), (std::vector<std::string>{"b5", "b6", "b4"}));
  EXPECT_TRUE(nearest_blocks(std::vector<BlockColor>{}, {1, 2, 3}, 50).empty());
  // Suggestions are computed once per colour.
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  d.block_colors = table;
  const std::vector<std::string> first = d.suggestions_for({0, 0, 0});
  d.block_colors.clear();
  EXPECT_EQ(d.suggestions_for({0, 0, 0}), first);
}

TEST(PosterizeDialog, HoverOverlayHidesOtherGroupsAndIsCachedByGroupAndCover) {
  auto store = render::make_null_texture_store();
  PosterizeDialog d = PosterizeDialog::make(three_bands(), 3);
  EXPECT_FALSE(d.hover_overlay_tex(*store, 0, 0xff000000u));  // no pixel groups yet
  d.refresh(*store);
  EXPECT_TRUE(d.original_tex);
  EXPECT_TRUE(d.result_tex);
  EXPECT_FALSE(d.hover_overlay_tex(*store, 3, 0xff000000u));
  const auto a = d.hover_overlay_tex(*store, 1, 0xff102030u);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->filter, render::TextureFilter::Nearest);
  EXPECT_EQ(d.overlay_group, 1u);
  EXPECT_EQ(d.hover_overlay_tex(*store, 1, 0xff102030u), a);
  EXPECT_EQ(d.overlay_color, 0xff102030u);
  d.hover_overlay_tex(*store, 2, 0xff102030u);
  EXPECT_EQ(d.overlay_group, 2u);
  // A refresh drops the overlay; the names the dialog holds are what a close releases.
  d.dirty = true;
  d.refresh(*store);
  EXPECT_FALSE(d.overlay_tex);
  EXPECT_FALSE(store->find(PosterizeDialog::kOverlayTex));
  EXPECT_EQ(d.texture_names(), (std::vector<std::string>{"posterize_result", "posterize_original"}));
}

}  // namespace
}  // namespace quarrend::app

#include "render/terrain/layer_visibility.hpp"

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"

namespace quarrend::render {
namespace {

using core::LayerKind;
constexpr size_t kCover = core::index_of(LayerKind::GroundCover);
constexpr size_t kObject = core::index_of(LayerKind::Object);

// Three materials, two biomes, two covers, two object layers, no layers of the other kinds.
LayerDisplayState state() {
  LayerDisplayState s;
  auto group = [](size_t n) { return LayerGroupState{std::vector<bool>(n, true), std::vector<bool>(n, false)}; };
  s.materials = group(3);
  s.biomes = group(2);
  s.kinds[kCover] = group(2);
  s.kinds[kObject] = group(2);
  return s;
}

TEST(LayerVisibility, WithoutSoloMasksAreTheEyes) {
  LayerDisplayState s = state();
  s.materials.eye[1] = false;
  s.lava_eye = false;
  const LayerVisibility v = layer_visibility(s);
  EXPECT_EQ(v.materials, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(v.kinds[kCover], (std::vector<bool>{true, true}));
  EXPECT_TRUE(v.kinds[core::index_of(LayerKind::Feature)].empty()) << "no layers of a kind: nothing to hide";
  EXPECT_EQ(v.liquids, (std::array<bool, 2>{true, false}));
  EXPECT_TRUE(v.show_materials && v.show_biomes);
  for (bool b : v.show_kinds) EXPECT_TRUE(b);
}

TEST(LayerVisibility, SoloIsolateAndHideCases) {
  struct Case {
    const char* name;
    void (*set)(LayerDisplayState&);
    std::vector<bool> materials, covers, objects;
    std::array<bool, 2> liquids;
  };
  const Case cases[] = {
      {"one cover soloed", [](LayerDisplayState& s) { s.kinds[kCover].only[1] = true; },
       {false, false, false}, {false, true}, {false, false}, {false, false}},
      {"solo with the liquids isolated", [](LayerDisplayState& s) {
         s.kinds[kCover].only[1] = true;
         s.liquids_isolate = true;
       }, {false, false, false}, {false, true}, {false, false}, {true, true}},
      {"water soloed", [](LayerDisplayState& s) { s.water_only = true; },
       {false, false, false}, {false, false}, {false, false}, {true, false}},
      {"materials isolated", [](LayerDisplayState& s) {
         s.materials.isolate = true;
         s.materials.eye[2] = false;
         s.kinds[kObject].only[0] = true;
       }, {true, true, false}, {false, false}, {true, false}, {false, false}},
      {"hidden category beats its solo", [](LayerDisplayState& s) {
         s.kinds[kCover].only[0] = true;
         s.kinds[kCover].visible = false;
       }, {false, false, false}, {false, false}, {false, false}, {false, false}},
      {"hidden category without solo", [](LayerDisplayState& s) { s.kinds[kObject].visible = false; },
       {true, true, true}, {true, true}, {false, false}, {true, true}},
      {"liquids hidden", [](LayerDisplayState& s) { s.liquids_visible = false; },
       {true, true, true}, {true, true}, {true, true}, {false, false}},
  };
  for (const Case& c : cases) {
    LayerDisplayState s = state();
    c.set(s);
    const LayerVisibility v = layer_visibility(s);
    EXPECT_EQ(v.materials, c.materials) << c.name;
    EXPECT_EQ(v.kinds[kCover], c.covers) << c.name;
    EXPECT_EQ(v.kinds[kObject], c.objects) << c.name;
    EXPECT_EQ(v.liquids, c.liquids) << c.name;
  }
}

TEST(LayerVisibility, SoloMasksTakeTheShorterList) {
  LayerDisplayState s = state();
  s.materials.only = {true};
  EXPECT_EQ(layer_visibility(s).materials, (std::vector<bool>{true}));
  EXPECT_TRUE(LayerVisibility::drawn(true, {true}, 2)) << "past the mask is drawn";
  EXPECT_FALSE(LayerVisibility::drawn(false, {true}, 0));
}

TEST(LayerVisibility, AllVisibleIsSizedToTheProject) {
  const core::TerrainProject p = core::TerrainProject::new_flat(4, 4).value();
  const LayerDisplayState s = LayerDisplayState::all_visible(p);
  EXPECT_EQ(s.materials.eye.size(), p.materials.size());
  EXPECT_EQ(s.kinds[core::index_of(LayerKind::Annotation)].eye.size(), 16u);
  const LayerVisibility v = layer_visibility(s);
  EXPECT_EQ(v.materials, std::vector<bool>(p.materials.size(), true));
}

}  // namespace
}  // namespace quarrend::render

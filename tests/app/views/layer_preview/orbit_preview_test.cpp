#include "app/views/layer_preview/orbit_preview.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "../../kit/block_widgets/widget_frame.hpp"
#include "app/views/layer_preview/recording_gpu.hpp"
#include "support/fake_app_host.hpp"

namespace quarrend::app::preview_widget {
namespace {

using layer_preview::test::RecordingGpu;

// A one-block column: air, three logs (the trunk starts at row 1), leaves.
std::shared_ptr<const core::Schematic> tree() {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:oak_leaves"};
  s->air_mask = core::schematic::compute_air_mask(s->palette);
  s->blocks = {0, 1, 1, 1, 2};
  s->size = {1, 5, 1};
  return s;
}

core::SchematicEntry tree_entry(bool enabled, uint8_t max_extra) {
  core::SchematicEntry e{"oak", "oak.schem", 1.0f, {enabled, max_extra}, tree()};
  return e;
}

TEST(TrunkCycle, ShowsEachExtraHeightForOneSecondAndStartsAgain) {
  auto store = render::make_null_texture_store();
  test::FakeHost host(*store);
  const core::SchematicEntry entry = tree_entry(true, 3);
  // The fake clock starts on a whole second.
  std::vector<int> shown;
  for (int second = 0; second < 5; ++second) {
    const std::optional<TrunkVariant> v = trunk_cycle(host, entry);
    ASSERT_TRUE(v);
    shown.push_back(v->extra);
    EXPECT_EQ(v->schematic.size[1], 5 + v->extra);
    host.fake_clock().advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(trunk_cycle(host, entry));
    EXPECT_EQ(trunk_cycle(host, entry)->extra, v->extra);  // still the same within the second
    host.fake_clock().advance(std::chrono::milliseconds(600));
  }
  // 3600 s on the fake clock is a multiple of 4: the cycle starts at 0.
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0}));
  // Each frame asks to be woken at the next whole second.
  using Ms = std::chrono::duration<double, std::milli>;
  EXPECT_NEAR(Ms(host.delayed.front()).count(), 1000.0, 0.01);
  EXPECT_NEAR(Ms(host.delayed[1]).count(), 600.0, 0.01);
}

TEST(TrunkCycle, ThePlainSchematicShowsWithoutVariationOrTrunk) {
  EXPECT_FALSE(trunk_variant(tree_entry(false, 3), 2.0));
  EXPECT_FALSE(trunk_variant(tree_entry(true, 0), 2.0));
  core::SchematicEntry missing = tree_entry(true, 3);
  missing.schematic.reset();
  EXPECT_FALSE(trunk_variant(missing, 2.0));
  // A log under leaves is no trunk: the two lowest solid rows differ.
  core::SchematicEntry rock = tree_entry(true, 3);
  auto stump = std::make_shared<core::Schematic>(*rock.schematic);
  stump->blocks = {0, 1, 2, 2, 2};
  rock.schematic = stump;
  EXPECT_FALSE(trunk_variant(rock, 2.0));
  // Times past the integer range saturate rather than overflow.
  EXPECT_EQ(trunk_variant(tree_entry(true, 3), 1e30)->extra, UINT64_MAX % 4);
  EXPECT_TRUE(trunk_variant(tree_entry(true, 3), -5.0));
}

struct OrbitFixture {
  block_widgets::test_frame::WidgetFrame frame;
  RecordingGpu gpu;
  ImGuiInput imgui_input;
  Keymap keymap;
  core::Schematic schematic = *tree();
  float yaw = 0.7853982f, pitch = 0.5f, distance = 0.0f;
  std::array<float, 3> pan{4, 4, 4};
  bool with_gpu = true;
  std::optional<OrbitFrame> last;

  OrbitFixture() {
    frame.body = [this] {
      InputFrame input = imgui_input.begin_frame();
      last = draw_orbit_preview(keymap, input, with_gpu ? &gpu : nullptr, schematic, 300.0f,
                                {yaw, pitch, distance, pan}, true);
    };
  }
};

TEST(OrbitPreview, FramesTheSchematicAndRendersASquare) {
  OrbitFixture f;
  f.frame.frame();
  EXPECT_FLOAT_EQ(f.distance, 1.5f * 5 + 2);
  EXPECT_EQ(f.pan, (std::array<float, 3>{}));
  ASSERT_TRUE(f.last);
  EXPECT_FLOAT_EQ(f.last->response.max.x - f.last->response.min.x, 300.0f);
  EXPECT_FLOAT_EQ(f.last->response.max.y - f.last->response.min.y, 300.0f);
  ASSERT_EQ(f.gpu.renders.size(), 1u);
  EXPECT_EQ(f.gpu.renders[0].view.aspect, 1.0f);
  EXPECT_EQ(f.last->target, (std::array<float, 3>{0.5f, 2.5f, 0.5f}));
  EXPECT_EQ(f.gpu.ensured.size(), 1u);
}

TEST(OrbitPreview, WithoutARendererItGivesNothing) {
  OrbitFixture f;
  f.with_gpu = false;
  f.frame.frame();
  EXPECT_FALSE(f.last);
  EXPECT_TRUE(f.gpu.renders.empty());
}

TEST(OrbitPreview, ZoomStopsAtOneAndEightTimesTheExtent) {
  OrbitFixture f;
  f.frame.frame();
  f.frame.gui.io().MousePos = ImVec2(100, 100);
  for (int i = 0; i < 300; ++i) {
    f.frame.gui.io().MouseWheel = 20.0f;
    f.frame.frame();
  }
  EXPECT_FLOAT_EQ(f.distance, 1.0f);
  for (int i = 0; i < 300; ++i) {
    f.frame.gui.io().MouseWheel = -20.0f;
    f.frame.frame();
  }
  EXPECT_FLOAT_EQ(f.distance, 40.0f);
}

}  // namespace
}  // namespace quarrend::app::preview_widget

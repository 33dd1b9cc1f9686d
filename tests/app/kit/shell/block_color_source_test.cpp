// The node graph's block colours come from the block provider, and the application's table is
// built from it once and again after the block sources changed.
#include "app/kit/shell/block_color_source.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

struct ColourProvider final : render::BlockProvider {
  render::block_textures::BlockColors colors;
  int reads = 0;
  std::optional<render::block_textures::Cell> cell_for_block(std::string_view) override { return std::nullopt; }
  std::optional<render::block_textures::Cell> cell_for_top(std::string_view) override { return std::nullopt; }
  const render::block_textures::BlockColors& block_colors() override {
    ++reads;
    return colors;
  }
};

TEST(BlockColorSource, TableFollowsTheProviderAndIsBuiltOnce) {
  ColourProvider provider;
  provider.colors = {{"minecraft:stone", {51.0, 0.1, -0.2}}, {"minecraft:sand", {80.5, 1.0, 20.0}}};
  test::AppFixture f;
  f.app->block_color_source = block_color_source(provider);
  f.app->block_color_cache.reset();
  const core::BlockColorsSlot table = f.app->script_block_colors();
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, (std::vector<core::BlockColor>{{"minecraft:stone", {51.0, 0.1, -0.2}},
                                                    {"minecraft:sand", {80.5, 1.0, 20.0}}}));
  provider.colors.push_back({"minecraft:dirt", {40.0, 5.0, 15.0}});
  EXPECT_EQ(f.app->script_block_colors()->size(), 2u);  // kept until the sources change
  EXPECT_EQ(provider.reads, 1);
}

TEST(BlockColorSource, TheApplicationReadsItsOwnProvider) {
  test::AppFixture f;
  ASSERT_TRUE(f.app->block_color_source);
  ASSERT_TRUE(f.app->block_provider);
  const std::vector<core::BlockColor> got = f.app->block_color_source();
  EXPECT_EQ(got.size(), f.app->block_provider->block_colors().size());
}

}  // namespace
}  // namespace quarrend::app

#include "app/kit/commands/tool_def.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrend::app {
namespace {

TEST(ToolDef, TableFollowsPaletteOrderWithKeysBuiltFromTheId) {
  const std::vector<std::pair<std::string_view, uint8_t>> expected = {
      {"hand", 17},       {"raise", 0},     {"smooth", 1},        {"flatten", 2},  {"erosion", 9},
      {"paint", 3},       {"spray_can", 4}, {"eraser", 15},       {"eyedropper", 5}, {"flood_fill", 6},
      {"sponge", 7},      {"global_painter", 8}, {"spawn_point", 10}, {"ruler", 11}, {"symmetry", 20},
      {"select", 14},     {"river", 12},    {"curve", 13},        {"place_object", 16}, {"annotation", 18},
      {"overlay", 19}};
  ASSERT_EQ(tool_defs().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ToolDef& d = tool_defs()[i];
    SCOPED_TRACE(d.id);
    EXPECT_EQ(d.id, expected[i].first);
    EXPECT_EQ(d.tool, expected[i].second);
    EXPECT_EQ(d.label_key, "tool." + std::string(d.id));
    EXPECT_EQ(d.name_key, "tool_name." + std::string(d.id));
    EXPECT_EQ(d.desc_key, "tool_desc." + std::string(d.id));
    EXPECT_TRUE(d.shortcut);
    EXPECT_TRUE(d.icon.ends_with(".svg"));
  }
}

TEST(ToolDef, LookupByNumberFindsEveryTool) {
  for (uint8_t n = 0; n < kToolCount; ++n) EXPECT_EQ(tool_def(n).tool, n);
  EXPECT_EQ(tool_def(0).icon_uri(), "bytes://../../assets/icons/raise.svg");
  EXPECT_EQ(tool_def(10).icon, "center.svg");
  EXPECT_EQ(tool_def(6).icon, "floodfill.svg");
}

}  // namespace
}  // namespace quarrend::app

// layout.json: the compact text in field order with shortest floats, and the reader's leniency
// (array records, {"Name": null} panels, unknown keys) and strictness (repeated keys, missing
// keys, unknown panels, null numbers).
#include "app/kit/dock/layout_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::dock {
namespace {

using test::IsOk;

Layout sample() {
  Layout l{default_dock_layout(), {EjectedEntry{Tab::MiniMap, 0, 14, 0}}};
  l.dock_state.eject(*l.dock_state.find(Tab::Scripts), {10.5f, 20}, {400, 300});
  as_leaf(l.dock_state.tree(0)->nodes[3])->rect = Rect{{0.1f, 18.5f}, {256, 400}};
  return l;
}

TEST(LayoutFile, TextIsCompactInFieldOrderWithShortestFloats) {
  const Layout l = sample();
  const std::string text = layout_text(l.dock_state, l.ejected);
  for (const char* spaced : {"\n", "\": ", ", \"", "{ ", " }", "[ ", " ]"}) EXPECT_EQ(text.find(spaced), std::string::npos);
  EXPECT_EQ(text.rfind(R"({"dock_state":{"surfaces":[{"Main":{"nodes":[{"Horizontal":{"rect":{"min":{"x":0.0,"y":0.0})", 0), 0u);
  EXPECT_NE(text.find(R"({"Leaf":{"rect":{"min":{"x":0.1,"y":18.5},"max":{"x":256.0,"y":400.0}},"viewport":)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("fraction":0.82,"fully_collapsed":false,"collapsed_leaf_count":0})"), std::string::npos);
  EXPECT_NE(text.find(R"({"Window":[{"nodes":[{"Leaf":)"), std::string::npos);
  EXPECT_NE(text.find(R"("focused_node":0,"collapsed":false,"collapsed_leaf_count":0},{"screen_rect":null,"dragged":false,"next_position":{"x":10.5,"y":20.0},"next_size":{"x":400.0,"y":300.0},"expanded_height":null,"new":true,"minimized":false}]})"),
            std::string::npos);
  EXPECT_NE(text.find(R"(],"focused_surface":1,"translations":{"tab_context_menu":{"close_button":)"), std::string::npos);
  EXPECT_NE(text.find(R"("minimize_button_modifier_menu_hint":)"), std::string::npos);
  const std::string tail = R"(},"ejected":[{"tab":"MiniMap","surface":0,"node":14,"tab_index":0}]})";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(LayoutFile, WrittenTextReadsBackToTheSameLayout) {
  const Layout l = sample();
  Result<Layout> back = parse_layout(layout_text(l.dock_state, l.ejected));
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(*back, l);
}

TEST(LayoutFile, FilesThatFailLeaveNothingUsed) {
  const Layout l = sample();
  const std::string good = layout_text(l.dock_state, l.ejected);
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const std::string without_ejected = good.substr(0, good.find(R"(,"ejected")")) + "}";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty file", ""},
      {"empty object", "{}"},
      {"no ejected list", without_ejected},
      {"unknown panel", replaced(R"("tab":"MiniMap")", R"("tab":"Minimap")")},
      {"repeated key", replaced(R"({"tab":"MiniMap",)", R"({"tab":"MiniMap","tab":"MiniMap",)")},
      {"null coordinate", replaced(R"({"x":0.1,)", R"({"x":null,)")},
      {"null fraction", replaced(R"("fraction":0.82)", R"("fraction":null)")},
      {"null scroll", replaced(R"("scroll":0.0)", R"("scroll":null)")},
      {"missing leaf key", replaced(R"("collapsed":false}})", R"("x":1}})")},
      {"missing text", replaced(R"("close_button":"Close",)", "")},
      {"text as number", replaced(R"("active":0)", R"("active":0.5)")},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(parse_layout(text).has_value()) << name;
  }
}

TEST(LayoutFile, ArrayRecordsNamedPanelsAndUnknownKeysAreRead) {
  const std::string text = R"({"dock_state":{"surfaces":[{"Main":[[{"Leaf":[
      {"min":{"x":0,"y":0},"max":[800,600]},[[0,26],[800,600]],[{"View2D":null},"Tools"],1,0,false]}],
      null,false,0]}],"translations":{"tab_context_menu":["Close","Eject"],"leaf":["a","b","c","d","e","f","g","h","i","j"]},
      "something_new":[1,2,3]},"ejected":[["Layers",0,0,2]],"comment":"hand-written"})";
  Result<Layout> l = parse_layout(text);
  ASSERT_THAT(l, IsOk());
  const Leaf* leaf = l->dock_state.tree(0)->leaf(0);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->tabs, (std::vector<Tab>{Tab::View2D, Tab::Tools}));
  EXPECT_EQ(leaf->active, 1u);
  EXPECT_EQ(leaf->rect.max, (Point{800, 600}));
  EXPECT_EQ(leaf->viewport.min, (Point{0, 26}));
  EXPECT_FALSE(l->dock_state.focused_surface);
  EXPECT_EQ(l->dock_state.translations.leaf.minimize_button, "g");
  EXPECT_EQ(l->ejected, (std::vector<EjectedEntry>{{Tab::Layers, 0, 0, 2}}));
}

TEST(LayoutFile, MissingOrUnreadableFileGivesNothing) {
  EXPECT_FALSE(read_layout_file("/nonexistent/folder/layout.json"));
}

TEST(LayoutFile, AFifoNamedLayoutJsonIsRefusedInsteadOfWaitedOn) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "layout.json").c_str(), 0600), 0);
  alarm(60);  // a start-up that waits for a writer would never end
  EXPECT_FALSE(read_layout_file(dir / "layout.json"));
  alarm(0);
}

}  // namespace
}  // namespace quarrend::app::dock

// The block sources window drawn headless over sources written to a temporary data folder: its
// rows, its buttons' states, the row actions and the refresh every change ends with.
#include "app/windows/block_sources/sources_window.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/kit/block_widgets/widget_frame.hpp"
#include "app/kit/settings/settings_file.hpp"
#include "app/views/object_previews/block_thumbs.hpp"
#include "core/platform/file.hpp"
#include "support/app_fixture.hpp"
#include "support/window_clicks.hpp"
#include "support/fake_app_host.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::block_sources {
namespace {

namespace bs = io::block_sources;
namespace act = sources_action;
using core::SourceRef;

// A provider with no cell for any block. It exists to count invalidate() calls, so the refresh
// test can require exactly one.
struct CountingProvider final : render::BlockProvider {
  std::optional<render::block_textures::Cell> cell_for_block(std::string_view) override { return std::nullopt; }
  std::optional<render::block_textures::Cell> cell_for_top(std::string_view) override { return std::nullopt; }
  void invalidate() override { ++invalidations; }
  int invalidations = 0;
};

// Each case hands the same const list to apply_action and compares the list it returns. An index
// past the last row, such as 3 of 3, must return the list unchanged.
TEST(SourcesWindow, ActionsOnTheRows) {
  const std::vector<SourceRef> three = {{"a", true}, {"b", false}, {"c", true}};
  struct Case {
    const char* what;
    SourcesAction action;
    std::vector<SourceRef> after;
    // The id that apply_action reports through its out parameter: "b" when row 1 is removed, and
    // nothing for moves, toggles or a Remove that hits no row.
    std::optional<std::string> removed;
  };
  const Case cases[] = {
      {"enable", act::SetEnabled{1, true}, {{"a", true}, {"b", true}, {"c", true}}, {}},
      {"disable", act::SetEnabled{0, false}, {{"a", false}, {"b", false}, {"c", true}}, {}},
      {"up", act::MoveUp{2}, {{"a", true}, {"c", true}, {"b", false}}, {}},
      {"up at the top", act::MoveUp{0}, three, {}},
      {"down", act::MoveDown{0}, {{"b", false}, {"a", true}, {"c", true}}, {}},
      {"down at the bottom", act::MoveDown{2}, three, {}},
      {"remove", act::Remove{1}, {{"a", true}, {"c", true}}, "b"},
      {"past the rows", act::Remove{3}, three, {}},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so an id left by "remove" cannot carry over into "past the rows".
    std::optional<std::string> removed;
    EXPECT_EQ(apply_action(three, c.action, &removed), c.after) << c.what;
    EXPECT_EQ(removed, c.removed) << c.what;
  }
}

// The window over the real stack in a fresh data folder, each change recorded, not applied.
struct WindowFixture {
  // Must stay declared before xdg, whose initializer reads its path: members are initialized in
  // declaration order.
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  block_widgets::test_frame::WidgetFrame w;
  AppContext ctx;
  bool open = true;
  int jar_picks = 0, pack_picks = 0;
  // One entry per call of the refresh callback, each the whole list it was given, so size() counts
  // the calls and the entries show the order after each click.
  std::vector<std::vector<SourceRef>> refreshes;

  WindowFixture() {
    ctx.project = test::flat_project(8, 6, 64.0f);
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.services = std::make_shared<test::FakeServices>();
    // The stack is shared by the whole process, not owned by the fixture, so sources left by
    // another test would show up as rows here.
    bs::set_stack({});
    w.window_size = ImVec2(40, 30);
    // The body keeps `this`, so a fixture must not be copied or moved once it is built.
    w.body = [this] {
      step_window(ctx, open, {[this] { ++jar_picks; }, [this] { ++pack_picks; },
                              [this](std::vector<SourceRef> refs) {
                                // Recorded by copy first, because the next statement moves the
                                // list into the stack. The following frame then draws the new
                                // order, which later clicks by row index rely on.
                                refreshes.push_back(refs);
                                bs::set_stack(std::move(refs));
                              }});
    };
  }
  // A new source goes in at the top: adding "jar-low" and then "jar-top" gives row 0 to "jar-top"
  // and row 1 to "jar-low".
  static void add(const std::string& id, bs::SourceKind kind, const std::string& name) {
    bs::upsert_source(id, {kind, name});
  }
};

TEST(SourcesWindow, RowsFollowTheStackAndTheArrowsStopAtTheEnds) {
  WindowFixture f;
  f.w.frame();
  EXPECT_EQ(f.w.count("source_enabled"), 0u) << "an empty stack has only the base row";
  EXPECT_TRUE(f.w.shown("Import JAR…"));
  EXPECT_TRUE(f.w.shown("Import texture pack (.zip)…"));

  f.add("jar-one", bs::SourceKind::Jar, "One");
  f.w.frame();
  ASSERT_EQ(f.w.count("source_enabled"), 1u);
  // A single row is both the first and the last, so both of its arrows are disabled.
  EXPECT_FALSE(f.w.find("Increase priority")->enabled);
  EXPECT_FALSE(f.w.find("Decrease priority")->enabled);

  f.add("pack-two", bs::SourceKind::ResourcePack, "Two");
  f.add("jar-three", bs::SourceKind::Jar, "Three");
  f.w.frame();
  ASSERT_EQ(f.w.count("source_enabled"), 3u);
  // With three rows, row 0 cannot go up and row 2 cannot go down; the middle row can do both.
  const std::vector<bool> up = {false, true, true}, down = {true, true, false};
  for (size_t row = 0; row < 3; ++row) {
    EXPECT_EQ(f.w.find("Increase priority", row)->enabled, up[row]) << row;
    EXPECT_EQ(f.w.find("Decrease priority", row)->enabled, down[row]) << row;
  }
  // A disabled arrow does nothing.
  EXPECT_TRUE(f.w.click("Increase priority", 0));
  // The click returns true even on a disabled arrow, so only the empty list shows that nothing was
  // changed.
  EXPECT_TRUE(f.refreshes.empty());
}

// The clicks build on each other: every row index below refers to the order the previous click
// left.
TEST(SourcesWindow, EachRowActionReachesTheRefreshOnce) {
  WindowFixture f;
  f.add("jar-low", bs::SourceKind::Jar, "Low");
  f.add("jar-top", bs::SourceKind::Jar, "Top");
  f.w.frame();
  ASSERT_TRUE(f.w.click("source_enabled", 1));
  ASSERT_EQ(f.refreshes.size(), 1u);
  EXPECT_EQ(f.refreshes[0], (std::vector<SourceRef>{{"jar-top", true}, {"jar-low", false}}))
      << "disabled, still on the stack";

  // Swaps "jar-top" from row 0 to row 1, which is why the removal below clicks index 1.
  ASSERT_TRUE(f.w.click("Decrease priority", 0));
  ASSERT_EQ(f.refreshes.size(), 2u);
  EXPECT_EQ(f.refreshes[1], (std::vector<SourceRef>{{"jar-low", false}, {"jar-top", true}}));

  // The path is looked up while the source is still on the stack, and the folder must exist before
  // the click, or its absence afterwards would prove nothing.
  const std::optional<std::filesystem::path> folder = bs::source_dir("jar-top");
  ASSERT_TRUE(folder && std::filesystem::exists(*folder));
  ASSERT_TRUE(f.w.click("Remove this source", 1));
  ASSERT_EQ(f.refreshes.size(), 3u);
  EXPECT_EQ(f.refreshes[2], (std::vector<SourceRef>{{"jar-low", false}}));
  EXPECT_FALSE(std::filesystem::exists(*folder)) << "the folder goes in the frame of the click";

  ASSERT_TRUE(f.w.click("Import JAR…"));
  ASSERT_TRUE(f.w.click("Import texture pack (.zip)…"));
  EXPECT_EQ(f.jar_picks, 1);
  EXPECT_EQ(f.pack_picks, 1);
  EXPECT_EQ(f.refreshes.size(), 3u) << "the imports change the stack only once they end";
}

TEST(SourcesWindow, TheRefreshWritesStackAndOptionsAndMakesEveryLookStale) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  AppContext ctx;
  ctx.project = test::flat_project(8, 6, 64.0f);
  bs::set_stack({});
  bs::upsert_source("jar-a", {bs::SourceKind::Jar, "A"});
  render::TerrainRenderer renderer = render::TerrainRenderer::make(*ctx.project);
  // The rectangle is emptied and the signatures set to non-zero values, so the state checked at
  // the end can come only from the refresh.
  renderer.dirty_rect.reset();
  renderer.block_texture_signature = 11;
  renderer.billboard_source_signature = 12;
  renderer.billboard_kind_signature = 13;
  CountingProvider provider;
  object_previews::BlockThumbs thumbs;
  // One entry, even without a thumbnail in it, keeps the cache from being empty, so the later
  // empty() check proves that it was cleared.
  thumbs.cache["minecraft:stone"] = std::nullopt;
  // Read after the setup has changed the stack, so that only the refresh's own step is counted.
  const uint64_t before = bs::GENERATION.load();
  ctx.block_color_cache = std::make_shared<const std::vector<core::BlockColor>>();

  refresh_block_appearance(ctx, renderer, provider, {{"jar-a", false}, {"vanilla", true}});

  EXPECT_EQ(bs::GENERATION.load(), before + 1);
  EXPECT_EQ(bs::stack(), (std::vector<SourceRef>{{"jar-a", false}})) << "the base source is never stored";
  EXPECT_EQ(ctx.options.texture_sources, bs::stack());
  settings_file::flush();
  const auto saved = core::read_whole_file(data.path() / "Quarrend" / "options.json", 1 << 20);
  ASSERT_TRUE(saved.has_value());
  // The quotes are part of the search, so a longer id that merely contains jar-a does not match.
  EXPECT_NE(std::string(saved->begin(), saved->end()).find("\"jar-a\""), std::string::npos);
  EXPECT_EQ(renderer.block_texture_signature, 0u);
  EXPECT_EQ(renderer.billboard_source_signature, 0u);
  EXPECT_EQ(renderer.billboard_kind_signature, 0u);
  ASSERT_TRUE(renderer.dirty_rect.has_value());
  EXPECT_EQ(renderer.dirty_rect->x0, 0u);
  // The map is 8 x 6, so its last cell is (7, 5). The comparison accepts an upper bound that
  // includes that cell or lies just past it.
  EXPECT_GE(renderer.dirty_rect->x1, 7u);
  EXPECT_GE(renderer.dirty_rect->z1, 5u);
  EXPECT_EQ(provider.invalidations, 1);
  // The thumbnails are not passed to the refresh; this call has to notice the change and empty the
  // cache, so it must come before the empty() check.
  EXPECT_TRUE(thumbs.invalidate_if_stale()) << "the next user finds the thumbnails stale";
  EXPECT_TRUE(thumbs.cache.empty());
  EXPECT_FALSE(ctx.block_color_cache) << "NearestBlockColor nodes read the new sources' colours";
  EXPECT_TRUE(ctx.node_inputs_changed);
}

// One click in the application's window: the stack is written once (one generation step), the
// options file once, and no later frame writes it again.
TEST(SourcesWindow, OneClickInTheApplicationWritesTheStackAndTheOptionsOnce) {
  test::AppFixture f;
  f.app->splash.show = false;
  bs::set_stack({});
  bs::upsert_source("jar-a", {bs::SourceKind::Jar, "A"});
  f.app->dialogs.show_sources = true;
  f.frame();
  f.frame();
  const std::filesystem::path options = f.data_folder() / "options.json";
  // Deleted before the click, so a file found afterwards was written because of it. Removing a
  // file that does not exist is not an error here.
  std::filesystem::remove(options);
  const uint64_t before = bs::GENERATION.load();
  ASSERT_TRUE(test::click_named(f, "source_enabled"));
  EXPECT_EQ(bs::GENERATION.load(), before + 1);
  EXPECT_EQ(bs::stack(), (std::vector<SourceRef>{{"jar-a", false}}));
  settings_file::flush();
  const auto saved = core::read_whole_file(options, 1 << 20);
  ASSERT_TRUE(saved.has_value()) << "the click saved the options";
  EXPECT_NE(std::string(saved->begin(), saved->end()).find("\"jar-a\""), std::string::npos);
  EXPECT_TRUE(f.app->block_thumbs.invalidate_if_stale()) << "the next user finds the thumbnails stale";
  // Deleted again, so that a repeated save in the idle frames would show as a new file.
  std::filesystem::remove(options);
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_FALSE(std::filesystem::exists(options)) << "no second write";
  EXPECT_EQ(bs::GENERATION.load(), before + 1);
  // Leaves the process-wide stack empty for the tests that follow.
  bs::set_stack({});
}

}  // namespace
}  // namespace quarrend::app::block_sources

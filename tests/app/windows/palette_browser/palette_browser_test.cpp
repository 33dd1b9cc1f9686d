// The palette composer: its rows, its source toggles over sources written to a temporary data
// folder, its edits of a material or ground cover, and its window driven by clicks.
#include "app/windows/palette_browser/palette_browser.hpp"

#include <gtest/gtest.h>

#include "app/kit/block_widgets/widget_frame.hpp"
#include "io/block_sources/block_sources.hpp"
#include "support/fake_app_host.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::palette_browser {
namespace {

namespace bs = io::block_sources;

using Ids = std::vector<std::string>;
using FullSet = std::set<std::string, std::less<>>;

struct FakeProvider final : render::BlockProvider {
  std::optional<render::block_textures::Cell> cell_for_block(std::string_view) override { return std::nullopt; }
  std::optional<render::block_textures::Cell> cell_for_top(std::string_view) override { return std::nullopt; }
  const std::vector<std::string>& all_ids() override { return ids; }
  const render::block_textures::BlockColors& block_colors() override { return colors; }
  std::vector<std::string> ids;
  render::block_textures::BlockColors colors;
};

TEST(PaletteRows, PaletteFirstThenFilteredIdsInOrder) {
  const Ids all = {"minecraft:dirt", "minecraft:oak_planks", "minecraft:stone", "mod:oak_leaf", "mod:ore"};
  const FullSet full = {"minecraft:dirt", "minecraft:oak_planks", "minecraft:stone", "mod:ore"};
  struct Case {
    const char* what;
    std::string search;
    bool full_only;
    bool mod_enabled;
    Ids picked;
    Ids rows;
  };
  const Case cases[] = {
      {"everything", "", false, true, {}, all},
      {"palette first, once, even unknown", "", false, true, {"minecraft:stone", "x:gone", "minecraft:stone"},
       {"minecraft:stone", "x:gone", "minecraft:dirt", "minecraft:oak_planks", "mod:oak_leaf", "mod:ore"}},
      {"search ignores case", "OAK", false, true, {}, {"minecraft:oak_planks", "mod:oak_leaf"}},
      {"namespace prefix", "mod:", false, true, {}, {"mod:oak_leaf", "mod:ore"}},
      {"full blocks only", "", true, true, {}, {"minecraft:dirt", "minecraft:oak_planks", "minecraft:stone", "mod:ore"}},
      {"a disabled source hides what it owns", "", false, false, {}, {"minecraft:dirt", "minecraft:stone", "mod:oak_leaf"}},
      {"the palette passes every filter", "zzz", true, false, {"mod:oak_leaf", "minecraft:oak_planks"},
       {"mod:oak_leaf", "minecraft:oak_planks"}},
  };
  for (const Case& c : cases) {
    PaletteBrowser b = open(PaletteKind::GroundCover, edit_target::Project{0});
    b.search = c.search;
    b.full_only = c.full_only;
    b.filters = {{"vanilla", "Vanilla", true}, {"jar-mod", "Mod", c.mod_enabled}};
    // The mod overrides the vanilla oak planks; blocks without an owner count as vanilla.
    b.owner = {{"minecraft:oak_planks", "jar-mod"}, {"mod:ore", "jar-mod"}, {"minecraft:dirt", "vanilla"}};
    b.rebuild(all, full, c.picked);
    EXPECT_EQ(b.rows, c.rows) << c.what;
  }
  PaletteBrowser b = open(PaletteKind::Material, edit_target::Project{0});
  b.rebuild(all, {}, Ids{"minecraft:stone"});
  EXPECT_EQ(b.rows, Ids{"minecraft:stone"}) << "no colour list: only the palette's own blocks";
}

TEST(PaletteRows, OpeningStateFollowsTheKind) {
  EXPECT_TRUE(open(PaletteKind::Material, edit_target::Project{2}).full_only);
  const PaletteBrowser c = open(PaletteKind::GroundCover, edit_target::Library{});
  EXPECT_FALSE(c.full_only);
  EXPECT_TRUE(c.scroll_to_top);
  EXPECT_FALSE(c.rows_key.has_value());
  EXPECT_EQ(c.generation, 0u);
}

// Sources in a fresh data folder: each with a manifest and one namespace's records.
struct SourcesFixture {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  SourcesFixture() { bs::set_stack({}); }
  ~SourcesFixture() { bs::set_stack({}); }
  static void add(const std::string& id, const std::string& name, const std::string& ns, const Ids& blocks) {
    std::string json = "{";
    for (size_t i = 0; i < blocks.size(); ++i) json += (i ? "," : "") + ("\"" + blocks[i] + "\":{\"texture\":\"t\"}");
    json += ",\"" + ns + ":broken\":42}";
    ASSERT_TRUE(bs::write_source_namespace_json(id, ns, {reinterpret_cast<const uint8_t*>(json.data()), json.size()}));
    bs::upsert_source(id, {bs::SourceKind::Jar, name});
  }
};

TEST(PaletteSources, TogglesFollowTheStackAndKeepTheirStateById) {
  SourcesFixture s;
  s.add("jar-low", "Low", "minecraft", {"minecraft:stone"});
  s.add("jar-mod", "Mod", "mod", {"mod:ore", "mod:gem"});
  s.add("jar-top", "Top", "minecraft", {"minecraft:stone", "minecraft:dirt"});
  PaletteBrowser b = open(PaletteKind::GroundCover, edit_target::Project{0});
  b.sync("Vanilla");
  const auto ids = [&] {
    Ids out;
    for (const SourceFilter& f : b.filters) out.push_back(f.id);
    return out;
  };
  EXPECT_EQ(ids(), (Ids{"vanilla", "jar-top", "jar-mod"})) << "jar-low's only block is jar-top's";
  EXPECT_EQ(b.filters[0].label, "Vanilla");
  EXPECT_EQ(b.filters[1].label, "Top");
  EXPECT_EQ(b.owner.at("minecraft:stone"), "jar-top");
  EXPECT_EQ(b.owner.at("mod:gem"), "jar-mod");
  EXPECT_FALSE(b.owner.contains("mod:broken")) << "a member that is no record is skipped";

  b.filters[2].enabled = false;
  b.filters[1].label = "kept until the sources change";
  b.sync("Vanilla");
  EXPECT_EQ(b.filters[1].label, "kept until the sources change");

  // jar-top disabled: jar-low takes over the stone and gets a toggle, which starts enabled.
  bs::set_stack({{"jar-top", false}, {"jar-mod", true}, {"jar-low", true}});
  b.sync("Vanilla");
  EXPECT_EQ(ids(), (Ids{"vanilla", "jar-mod", "jar-low"}));
  EXPECT_FALSE(b.filters[1].enabled) << "jar-mod kept its state";
  EXPECT_TRUE(b.filters[2].enabled);
  EXPECT_EQ(b.owner.at("minecraft:stone"), "jar-low");

  bs::remove_source("jar-mod");
  b.sync("Vanilla");
  EXPECT_EQ(ids(), (Ids{"vanilla", "jar-low"})) << "a removed source's toggle goes";
}

// A project with one material and one ground cover, and a library entry on demand.
struct TargetFixture {
  AppContext ctx;
  std::optional<core::ExportedLayer> library;
  bool library_changed = false;
  TargetFixture() {
    ctx.project = test::flat_project(4, 4, 64.0f);
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.services = std::make_shared<test::FakeServices>();
    core::Material m = core::Material::solid("Rock", {1, 2, 3}, "minecraft:stone");
    m.smooth_blocks = {"minecraft:stone_slab", "surplus"};
    ctx.project->materials = {m};
    core::GroundCover c;
    c.blocks = {{"minecraft:short_grass", 1.0f, {}}};
    ctx.project->ground_covers = {c};
  }
  TargetAccess access() {
    return {ctx, library ? layers_editors::LibraryEntry{&*library, &library_changed} : layers_editors::LibraryEntry{}};
  }
  const core::Material& material() const { return ctx.project->materials[0]; }
};

TEST(PaletteEdits, AddingAppendsAndGivesAMaterialItsThinForm) {
  TargetFixture t;
  TargetAccess a = t.access();
  ASSERT_TRUE(add_block(a, PaletteKind::Material, edit_target::Project{0}, "minecraft:snow_block", "minecraft:snow"));
  ASSERT_EQ(t.material().blocks.size(), 2u);
  EXPECT_EQ(t.material().blocks[1], (core::BlockMix{"minecraft:snow_block", 1.0f, {}}));
  EXPECT_EQ(t.material().smooth_blocks, (Ids{"minecraft:stone_slab", "minecraft:snow"}))
      << "the surplus entry dropped, the new one last";
  EXPECT_TRUE(t.ctx.dirty);
  EXPECT_EQ(picked_blocks(a, PaletteKind::Material, edit_target::Project{0}),
            (Ids{"minecraft:stone", "minecraft:snow_block"}));

  ASSERT_TRUE(add_block(a, PaletteKind::GroundCover, edit_target::Project{0}, "minecraft:fern", "unused"));
  EXPECT_EQ(t.ctx.project->ground_covers[0].blocks.size(), 2u);
}

TEST(PaletteEdits, RemovalsAndTargetsThatCannotBeWritten) {
  struct Case {
    const char* what;
    PaletteKind kind;
    PalettePlace place;
    std::string id;
    bool share_project;
    bool done;
  };
  const Case cases[] = {
      {"the only block", PaletteKind::GroundCover, edit_target::Project{0}, "minecraft:short_grass", false, false},
      {"absent block", PaletteKind::Material, edit_target::Project{0}, "minecraft:dirt", false, false},
      {"index past the list", PaletteKind::Material, edit_target::Project{5}, "minecraft:stone", false, false},
      {"a job holds the project", PaletteKind::Material, edit_target::Project{0}, "minecraft:stone", true, false},
      {"no library entry", PaletteKind::Material, edit_target::Library{}, "minecraft:stone", false, false},
      {"a second block", PaletteKind::Material, edit_target::Project{0}, "minecraft:stone", false, true},
  };
  for (const Case& c : cases) {
    TargetFixture t;
    TargetAccess a = t.access();
    t.ctx.project->materials[0].blocks.push_back({"minecraft:gravel", 1.0f, {}});
    const std::vector<core::Material> materials = t.ctx.project->materials;
    const std::vector<core::GroundCover> covers = t.ctx.project->ground_covers;
    std::shared_ptr<core::TerrainProject> job_copy = c.share_project ? t.ctx.project : nullptr;
    EXPECT_EQ(remove_block(a, c.kind, c.place, c.id), c.done) << c.what;
    EXPECT_EQ(t.ctx.dirty, c.done) << c.what;
    if (c.done) continue;
    EXPECT_EQ(t.ctx.project->materials, materials) << c.what;
    EXPECT_EQ(t.ctx.project->ground_covers, covers) << c.what;
  }
  TargetFixture t;
  TargetAccess a = t.access();
  t.ctx.project->materials[0].blocks.push_back({"minecraft:gravel", 1.0f, {}});
  ASSERT_TRUE(remove_block(a, PaletteKind::Material, edit_target::Project{0}, "minecraft:stone"));
  EXPECT_EQ(t.material().blocks, (std::vector<core::BlockMix>{{"minecraft:gravel", 1.0f, {}}}));
  EXPECT_EQ(t.material().smooth_blocks, (Ids{"surplus"})) << "the smoothing entry at the same index goes with it";
}

TEST(PaletteEdits, ALibraryEntryIsMarkedModified) {
  TargetFixture t;
  core::GroundCover c;
  c.blocks = {{"minecraft:fern", 1.0f, {}}};
  t.library = core::ExportedLayer{};
  t.library->kind = c;
  TargetAccess a = t.access();
  EXPECT_TRUE(picked_blocks(a, PaletteKind::Material, edit_target::Library{}).empty()) << "an entry of another kind";
  EXPECT_FALSE(add_block(a, PaletteKind::Material, edit_target::Library{}, "minecraft:dirt", "minecraft:dirt"));
  EXPECT_FALSE(t.library_changed);
  ASSERT_TRUE(add_block(a, PaletteKind::GroundCover, edit_target::Library{}, "minecraft:dirt", "minecraft:dirt"));
  EXPECT_TRUE(t.library_changed);
  EXPECT_FALSE(t.ctx.dirty);
  EXPECT_EQ(picked_blocks(a, PaletteKind::GroundCover, edit_target::Library{}), (Ids{"minecraft:fern", "minecraft:dirt"}));
}

// The window drawn headless over a fake provider and the fixture's project.
struct WindowFixture : TargetFixture {
  SourcesFixture sources;
  block_widgets::test_frame::WidgetFrame w;
  LayerEditors editors;
  FakeProvider provider;
  object_previews::BlockThumbs thumbs;
  std::optional<PaletteBrowser> browser;
  WindowFixture() {
    provider.ids = {"minecraft:dirt", "minecraft:gravel", "minecraft:snow", "minecraft:snow_block", "minecraft:stone"};
    w.window_size = ImVec2(40, 30);
    w.body = [this] {
      ComposerDeps deps{access(), editors, provider, thumbs};
      draw(browser, deps);
    };
    editors.material_editor = edit_target::Project{0};
    browser = open(PaletteKind::Material, edit_target::Project{0});
    browser->full_only = false;
  }
};

TEST(PaletteWindow, ClicksAddAndRemoveAndTheGridFollows) {
  WindowFixture f;
  f.w.frame();
  ASSERT_TRUE(f.browser);
  EXPECT_EQ(f.browser->rows, (Ids{"minecraft:stone", "minecraft:dirt", "minecraft:gravel", "minecraft:snow",
                                  "minecraft:snow_block"}));
  EXPECT_EQ(f.thumbs.queue.size(), 5u) << "every visible tile asks for its picture";

  ASSERT_TRUE(f.w.click("palette_tile:minecraft:snow_block"));
  EXPECT_EQ(f.material().blocks.back().block, "minecraft:snow_block");
  EXPECT_EQ(f.material().smooth_blocks.back(), "minecraft:snow");
  f.w.frame();
  EXPECT_EQ(f.browser->rows, (Ids{"minecraft:stone", "minecraft:snow_block", "minecraft:dirt", "minecraft:gravel",
                                  "minecraft:snow"}));
  const size_t blocks = f.material().blocks.size();
  ASSERT_TRUE(f.w.click("palette_tile:minecraft:stone"));
  EXPECT_EQ(f.material().blocks.size(), blocks) << "a left click on a picked block does nothing";

  f.w.press_at(f.w.centre(*f.w.find("palette_tile:minecraft:dirt")), 1);
  EXPECT_EQ(f.material().blocks.size(), blocks) << "a right click on a block not picked does nothing";
  f.w.press_at(f.w.centre(*f.w.find("palette_tile:minecraft:stone")), 1);
  EXPECT_EQ(f.material().blocks, (std::vector<core::BlockMix>{{"minecraft:snow_block", 1.0f, {}}}));
  f.w.frame();
  EXPECT_EQ(f.browser->rows, (Ids{"minecraft:snow_block", "minecraft:dirt", "minecraft:gravel", "minecraft:snow",
                                  "minecraft:stone"}))
      << "a removed block returns to its place in id order";
}

TEST(PaletteWindow, TypingFiltersInTheSameFrameAndAnIdleFrameKeepsTheRows) {
  WindowFixture f;
  f.w.frame();
  const std::optional<RowsKey> key = f.browser->rows_key;
  f.w.frame();
  EXPECT_EQ(f.browser->rows_key, key);
  ASSERT_TRUE(f.w.click("palette_search"));
  f.w.type("SNOW");
  EXPECT_EQ(f.browser->rows, (Ids{"minecraft:stone", "minecraft:snow", "minecraft:snow_block"}));
}

TEST(PaletteWindow, ClosingTheEditorOrSwitchingItsLayerClosesTheComposer) {
  for (const std::optional<LayerEditTarget> next : {std::optional<LayerEditTarget>{},
                                                    std::optional<LayerEditTarget>{edit_target::Project{1}},
                                                    std::optional<LayerEditTarget>{edit_target::Library{}}}) {
    WindowFixture f;
    f.w.frame();
    ASSERT_TRUE(f.browser);
    f.editors.material_editor = next;
    f.w.frame();
    EXPECT_FALSE(f.browser);
  }
  WindowFixture f;
  f.editors.cover_editor = f.editors.material_editor;
  f.editors.material_editor.reset();
  f.w.frame();
  EXPECT_FALSE(f.browser) << "a material's composer needs the material editor";
}

TEST(PaletteWindow, WhileAJobSharesTheProjectClicksChangeNothing) {
  WindowFixture f;
  f.w.frame();
  const std::shared_ptr<core::TerrainProject> job = f.ctx.project;
  const std::vector<core::BlockMix> before = f.material().blocks;
  ASSERT_TRUE(f.w.click("palette_tile:minecraft:dirt"));
  EXPECT_EQ(f.material().blocks, before);
  EXPECT_FALSE(f.ctx.dirty);
}

}  // namespace
}  // namespace quarrend::app::palette_browser

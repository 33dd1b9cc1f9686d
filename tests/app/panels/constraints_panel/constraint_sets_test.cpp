#include "app/panels/constraints_panel/constraint_sets.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/map_tools/tools/constraints_state.hpp"
#include "core/platform/file_faults.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::constraints_panel {
namespace {

namespace fs = std::filesystem;
namespace brush = core::brush;

brush::ConstraintPreset preset(brush::ConstraintLogic logic, int16_t max) {
  brush::ConstraintPreset p;
  p.logic = logic;
  p.rows = {brush::row::Altitude{0, max}, brush::row::Water{true}};
  return p;
}

// A data folder of its own, the English texts and fake services.
struct Tab {
  test::TempDir tmp;
  test::ScopedEnv env{"XDG_DATA_HOME", tmp.path().string()};
  AppContext ctx;
  ConstraintsState tools;
  ConstraintSetsState sets;
  std::shared_ptr<test::FakeServices> services = std::make_shared<test::FakeServices>();

  Tab() {
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.services = services;
  }
  fs::path dir() const { return tmp.path() / "Quarrend" / "constraints"; }
  void put(const std::string& name, const brush::ConstraintPreset& p) const {
    fs::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << brush::constraint_preset_to_text(p);
  }
};

TEST(ConstraintSetsPanel, NamesSortByLowerCaseThenBytes) {
  auto map = std::make_shared<io::constraint_sets::SetMap>();
  for (const char* n : {"beta", "Alpha", "alpha", "ALPHA", "\xC3\x89t\xC3\xA9", "al", "Zed", "\xC3\xA9t\xC3\xA9"}) {
    map->emplace(n, brush::ConstraintPreset{});
  }
  const std::vector<std::string> want = {"al", "ALPHA", "Alpha", "alpha", "beta", "Zed",
                                         "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(sorted_set_names(map), want);
  EXPECT_TRUE(sorted_set_names(nullptr).empty());
}

TEST(ConstraintSetsPanel, SavedSetsAreLoadedFromTheFolder) {
  Tab t;
  t.put("Hills.json", preset(brush::ConstraintLogic::Any, 90));
  const core::ConstraintPresetsSlot sets = load_constraint_presets();
  ASSERT_TRUE(sets);
  ASSERT_EQ(sets->size(), 1u);
  EXPECT_EQ(sets->at("Hills"), preset(brush::ConstraintLogic::Any, 90));
  test::ScopedEnv no_xdg{"XDG_DATA_HOME", std::nullopt};
  test::ScopedEnv no_home{"HOME", std::nullopt};
  ASSERT_TRUE(load_constraint_presets());
  EXPECT_TRUE(load_constraint_presets()->empty());
  EXPECT_EQ(constraint_set_path("Hills"), std::nullopt);
}

TEST(ConstraintSetsPanel, LoadingTakesTheSetOrOnlySaysItIsMissing) {
  Tab t;
  t.put("Hills.json", preset(brush::ConstraintLogic::Any, 90));
  t.ctx.constraint_presets = load_constraint_presets();
  t.tools.mask_cache.push_back(NearField{});
  t.sets.constraint_naming = true;
  load_constraint_set(t.ctx, t.tools, t.sets, "Hills");
  EXPECT_EQ(t.tools.tool_constraints, preset(brush::ConstraintLogic::Any, 90));
  EXPECT_EQ(t.sets.constraint_set_name, "Hills");
  EXPECT_TRUE(t.tools.mask_cache.empty());
  EXPECT_EQ(t.ctx.status, "Constraints set \"Hills\" loaded");
  EXPECT_TRUE(t.sets.constraint_naming);
  EXPECT_EQ(t.sets.constraints_revision, 0u);

  load_constraint_set(t.ctx, t.tools, t.sets, "hills");  // names are case-sensitive
  EXPECT_EQ(t.ctx.status, "Unreadable constraints set: hills");
  EXPECT_EQ(t.tools.tool_constraints, preset(brush::ConstraintLogic::Any, 90));
  EXPECT_EQ(t.sets.constraint_set_name, "Hills");
}

TEST(ConstraintSetsPanel, NewSetClearsEverythingButTheFiles) {
  Tab t;
  t.tools.tool_constraints = preset(brush::ConstraintLogic::Any, 90);
  t.tools.mask_cache.push_back(NearField{});
  t.sets = {"Hills", true, 3};
  new_constraint_set(t.tools, t.sets);
  EXPECT_EQ(t.tools.tool_constraints, brush::ConstraintPreset{});
  EXPECT_EQ(t.tools.tool_constraints.logic, brush::ConstraintLogic::All);
  EXPECT_TRUE(t.tools.mask_cache.empty());
  EXPECT_EQ(t.sets.constraint_set_name, "");
  EXPECT_FALSE(t.sets.constraint_naming);
  EXPECT_EQ(t.sets.constraints_revision, 3u);
  EXPECT_FALSE(fs::exists(t.dir()));
}

TEST(ConstraintSetsPanel, SaveEnabledOnlyForANonBlankName) {
  struct Case {
    std::string name;
    bool enabled;
  };
  const Case cases[] = {{"", false}, {"   ", false}, {"\t\xE2\x80\x83", false}, {"a", true}, {"/:*?", true}};
  for (const Case& c : cases) {
    ConstraintSetsState s;
    s.constraint_set_name = c.name;
    EXPECT_EQ(can_save_constraint_set(s), c.enabled) << c.name;
  }
}

TEST(ConstraintSetsPanel, SavingWritesTheTrimmedCleanedStemAndRescans) {
  struct Case {
    std::string typed, stem, shown;
  };
  const Case cases[] = {
      {"  Dry hills  ", "Dry hills", "Constraints set \"Dry hills\" saved"},
      {"a/b?c", "abc", "Constraints set \"a/b?c\" saved"},
  };
  for (const Case& c : cases) {
    Tab t;
    t.tools.tool_constraints = preset(brush::ConstraintLogic::Any, 77);
    t.sets.constraint_set_name = c.typed;
    t.sets.constraint_naming = true;
    save_constraint_set(t.ctx, t.tools, t.sets);
    EXPECT_TRUE(fs::exists(t.dir() / (c.stem + ".json"))) << c.typed;
    ASSERT_EQ(t.ctx.constraint_presets->count(c.stem), 1u) << c.typed;
    EXPECT_EQ(t.ctx.constraint_presets->at(c.stem), preset(brush::ConstraintLogic::Any, 77));
    EXPECT_EQ(t.ctx.status, c.shown);
    EXPECT_EQ(t.sets.constraints_revision, 1u);
    EXPECT_TRUE(t.ctx.node_inputs_changed);
    EXPECT_FALSE(t.sets.constraint_naming);
    EXPECT_EQ(t.sets.constraint_set_name, c.typed) << "the field keeps what was typed";
  }
}

TEST(ConstraintSetsPanel, SavingOverAnExistingSetReplacesIt) {
  Tab t;
  t.put("Hills.json", preset(brush::ConstraintLogic::All, 10));
  t.ctx.constraint_presets = load_constraint_presets();
  const core::ConstraintPresetsSlot old_map = t.ctx.constraint_presets;
  t.tools.tool_constraints = preset(brush::ConstraintLogic::Any, 20);
  t.sets.constraint_set_name = "Hills";
  save_constraint_set(t.ctx, t.tools, t.sets);
  EXPECT_EQ(t.ctx.constraint_presets->at("Hills"), preset(brush::ConstraintLogic::Any, 20));
  EXPECT_EQ(old_map->at("Hills"), preset(brush::ConstraintLogic::All, 10)) << "a holder of the old map keeps it";
}

TEST(ConstraintSetsPanel, NameWithoutStemWritesAndSaysNothing) {
  Tab t;
  t.tools.tool_constraints = preset(brush::ConstraintLogic::Any, 20);
  t.sets.constraint_set_name = " /:*?\"<>| ";
  t.sets.constraint_naming = true;
  save_constraint_set(t.ctx, t.tools, t.sets);
  EXPECT_FALSE(fs::exists(t.dir()));
  EXPECT_EQ(t.ctx.status, "");
  EXPECT_TRUE(t.sets.constraint_naming);
  EXPECT_EQ(t.sets.constraints_revision, 0u);
}

TEST(ConstraintSetsPanel, FailedSaveKeepsTheOldFileAndTheField) {
  Tab t;
  t.put("Hills.json", preset(brush::ConstraintLogic::All, 10));
  t.ctx.constraint_presets = load_constraint_presets();
  const std::string before = test::read_file(t.dir() / "Hills.json");
  t.tools.tool_constraints = preset(brush::ConstraintLogic::Any, 20);
  t.sets.constraint_set_name = "Hills";
  t.sets.constraint_naming = true;
  {
    core::ScopedFileFaults faults([](core::FileOp op) { return op == core::FileOp::Write; });
    save_constraint_set(t.ctx, t.tools, t.sets);
  }
  EXPECT_EQ(test::read_file(t.dir() / "Hills.json"), before);
  EXPECT_EQ(t.ctx.status, "Could not write the constraints set");
  EXPECT_TRUE(t.sets.constraint_naming);
  EXPECT_EQ(t.sets.constraints_revision, 0u);
  EXPECT_FALSE(t.ctx.node_inputs_changed);
  // A hook that fails outright says the same.
  t.ctx.status.clear();
  save_constraint_set(t.ctx, t.tools, t.sets, [](const fs::path&, ByteSpan) -> Status {
    return Error::other("disk full");
  });
  EXPECT_EQ(t.ctx.status, "Could not write the constraints set");
  EXPECT_EQ(test::read_file(t.dir() / "Hills.json"), before);
}

TEST(ConstraintSetsPanel, ReloadTakesInAFixedFileAndKeepsTheRows) {
  Tab t;
  fs::create_directories(t.dir());
  std::ofstream(t.dir() / "Fix.json") << "{\"logic\":";
  t.ctx.constraint_presets = load_constraint_presets();
  EXPECT_TRUE(t.ctx.constraint_presets->empty());
  t.tools.tool_constraints = preset(brush::ConstraintLogic::Any, 5);
  t.sets.constraint_set_name = "Mine";
  t.put("Fix.json", preset(brush::ConstraintLogic::All, 10));
  reload_constraint_sets(t.ctx, t.sets);
  EXPECT_EQ(t.ctx.constraint_presets->count("Fix"), 1u);
  EXPECT_EQ(t.sets.constraints_revision, 1u);
  EXPECT_TRUE(t.ctx.node_inputs_changed);
  EXPECT_EQ(t.tools.tool_constraints, preset(brush::ConstraintLogic::Any, 5));
  EXPECT_EQ(t.sets.constraint_set_name, "Mine");
}

TEST(ConstraintSetsPanel, FolderButtonCreatesAndOpensTheFolder) {
  Tab t;
  open_constraints_folder(t.ctx);
  EXPECT_TRUE(fs::is_directory(t.dir()));
  EXPECT_EQ(t.services->opened, std::vector<std::string>{t.dir().string()});
}

}  // namespace
}  // namespace quarrend::app::constraints_panel

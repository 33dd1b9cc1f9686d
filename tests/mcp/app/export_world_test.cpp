// The world export tool through the agent step and the frame: its argument checks, the record it
// hands to the export window's start (switches, layer lists, version, generator), the answer when
// the job ends, and real worlds written into a temporary folder and read back by a decoder that is
// not ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/quarrend_app.hpp"
#include "core/codec/json_writer.hpp"
#include "core/worldgen/world_generator.hpp"
#include "mcp/app/export.hpp"
#include "support/app_fixture.hpp"
#include "support/region_chunk.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using core::worldgen::WorldGenerator;
using Items = std::vector<Value>;

Value args(std::vector<std::pair<std::string, Value>> members) {
  Object o;
  for (auto& [key, value] : members) o.insert(key, std::move(value));
  return Value(std::move(o));
}

std::string error_of(const McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}
std::string text_of(const McpReply& r) {
  const Items* items = std::get_if<Items>(&r);
  if (!items || items->empty()) return "<none: " + error_of(r) + ">";
  return items->front().as_object().find("text")->as_string();
}

// A 40 × 24 island at height 62 with two feature layers after the new project's own (ids 2 and 3),
// and an agent channel into the frame.
struct ExportToolFixture : test::AppFixture {
  ExportToolFixture(uint64_t width = 40, uint64_t depth = 24) : queue(std::make_shared<McpCallQueue>()) {
    app->splash.show = false;
    auto made = core::TerrainProject::new_flat(width, depth);
    EXPECT_TRUE(made);
    auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
    p->name = "Isle";
    for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, 62.0f);
    for (const char* name : {"Caves A", "Caves B"}) {
      core::FeatureLayer layer;
      layer.name = name;
      p->feature_layers.push_back(layer);
    }
    app->replace_project(p);
    app->agent_calls.server.emplace(queue);
  }
  void send(const Value& a) {
    queue->push(McpCall{[this](McpReply r) { answers.push_back(std::move(r)); }, "export_world", a});
  }
  // Sends the call and runs frames until it is answered (the export job's end included).
  McpReply call(const Value& a) {
    const size_t before = answers.size();
    send(a);
    EXPECT_TRUE(frames_until([&] { return answers.size() > before; }));
    return answers.size() > before ? answers.back() : McpReply(std::string("<no answer>"));
  }
  std::vector<std::string> resource_names() const {
    std::vector<std::string> names;
    for (const auto& layer : app->project->resource_layers) names.push_back(layer.name);
    return names;
  }
  fs::path out() const { return scratch.path() / "worlds"; }

  std::shared_ptr<McpCallQueue> queue;
  std::vector<McpReply> answers;
  test::TempDir scratch;
};

// ---- the layer lists --------------------------------------------------------------------------------

TEST(ExportLayerNames, ReadsNamesIdsAndTheStoredList) {
  const std::vector<std::string> project = {"Caves", "Ravines", "Mines"};
  const std::vector<std::string> stored = {"Mines", "Gone", "Caves"};
  struct Case {
    const char* what;
    std::optional<Value> value;
    bool all;
    std::vector<std::string> names;
    std::string error;
  };
  const Case cases[] = {
      {"all: the value is not read", Value("junk"), true, project, ""},
      {"missing: stored names still in the project", std::nullopt, false, {"Mines", "Caves"}, ""},
      {"an id and a name, repeats kept", Value(Array{Value(2), Value("Caves"), Value(2)}), false,
       {"Ravines", "Caves", "Ravines"}, ""},
      {"empty array", Value(Array{}), false, {}, ""},
      {"id 0", Value(Array{Value(0)}), false, {}, "Layer 0 not found."},
      {"id past the count", Value(Array{Value(1), Value(4)}), false, {}, "Layer 4 not found."},
      {"negative id", Value(Array{Value(-1)}), false, {}, "Layer -1 not found."},
      {"fraction", Value(Array{Value(1.5)}), false, {}, "Layer 1.5 not found."},
      {"letter case differs", Value(Array{Value("caves")}), false, {}, "Layer \"caves\" not found."},
      {"boolean", Value(Array{Value(true)}), false, {}, "Layer true not found."},
      {"first failing element decides", Value(Array{Value("x"), Value(9)}), false, {}, "Layer \"x\" not found."},
      {"a single string", Value("Caves"), false, {}, "Layer lists expect names or ids."},
      {"null", Value(), false, {}, "Layer lists expect names or ids."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<std::vector<std::string>> got =
        mcp::world_export::layer_names(c.value ? &*c.value : nullptr, c.all, project, stored);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().to_string();
      EXPECT_EQ(*got, c.names);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().to_string(), c.error);
    }
  }
}

// ---- refusals -------------------------------------------------------------------------------------------

TEST(ExportWorldTool, RefusesBadArgumentsWithoutStartingOrStoring) {
  ExportToolFixture f;
  f.app->options.generator = WorldGenerator{WorldGenerator::Superflat{70}};
  const std::string dest = (f.out() / "W").string();
  struct Case {
    const char* what;
    Value args;
    std::string error;
  };
  const Case cases[] = {
      {"no path", args({}), "Missing field 'path' (output folder)."},
      {"empty path", args({{"path", Value("")}}),
       "Missing field 'path' (output folder).\nArguments not taken as given:\n- 'path': an empty text names no file; treated as missing"},
      {"path a number", args({{"path", Value(3)}}),
       "Missing field 'path' (output folder).\nArguments not taken as given:\n- 'path': expected a string, got an integer; treated as missing"},
      {"root", args({{"path", Value("/")}}), "Invalid output path."},
      {"dot dot", args({{"path", Value((f.out() / "..").string())}}), "Invalid output path."},
      {"1.21.12", args({{"path", Value(dest)}, {"version", Value("1.21.12")}}),
       "Unknown Minecraft version: 1.21.12 (e.g. 1.20.1, 1.20.5, 26.1)"},
      {"1.18.2", args({{"path", Value(dest)}, {"version", Value("1.18.2")}}),
       "Unknown Minecraft version: 1.18.2 (e.g. 1.20.1, 1.20.5, 26.1)"},
      {"26", args({{"path", Value(dest)}, {"version", Value("26")}}),
       "Unknown Minecraft version: 26 (e.g. 1.20.1, 1.20.5, 26.1)"},
      {"26.0", args({{"path", Value(dest)}, {"version", Value("26.0")}}),
       "Unknown Minecraft version: 26.0 (e.g. 1.20.1, 1.20.5, 26.1)"},
      {"capital generator", args({{"path", Value(dest)}, {"generator", Value("Void")}}),
       "Unknown generator: Void (void, minecraft or ocean)"},
      {"single string layer list", args({{"path", Value(dest)}, {"feature_layers", Value("Caves A")}}),
       "Layer lists expect names or ids."},
      {"resource layer by a wrong id", args({{"path", Value(dest)}, {"resource_layers", Value(Array{Value(0)})}}),
       "Layer 0 not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(f.call(c.args)), c.error);
    EXPECT_FALSE(f.app->jobs.world_export.has_value());
    EXPECT_FALSE(f.app->project->export_steps.has_value());
    EXPECT_FALSE(f.app->options.export_path.has_value());
  }
  EXPECT_FALSE(fs::exists(f.out()));
}

// ---- the record handed to the start -------------------------------------------------------------------

TEST(ExportWorldTool, SwitchesAndLayerListsBecomeTheProjectsExportSteps) {
  struct Case {
    const char* what;
    Value extra;
    core::ExportSteps stored;
    core::ExportSteps want;
  };
  core::ExportSteps stored;
  stored.flowers = true;
  stored.vanilla_ores = true;
  stored.feature_layers = {"Deleted", "Caves B"};
  core::ExportSteps kept = stored;
  kept.feature_layers = {"Caves B"};
  core::ExportSteps caves_string = kept;  // "caves" as text counts as absent
  core::ExportSteps switched = kept;
  switched.flowers = false;
  switched.animals = true;
  switched.feature_layers = {"Caves B", "Caves A"};  // ids count from the project's first feature layer
  core::ExportSteps all_features;
  all_features.vanilla_caves = all_features.cactus = all_features.grass_patches = all_features.flowers =
      all_features.sugar_cane = all_features.animals = true;
  all_features.vanilla_ores = true;
  all_features.feature_layers = {"Vanilla Caves", "Caves A", "Caves B"};  // the new project's own first
  core::ExportSteps none;
  const Case cases[] = {
      {"stored values, deleted names dropped", args({}), stored, kept},
      {"a switch as text", args({{"caves", Value("true")}}), stored, caves_string},
      {"switches and a list of an id and a name",
       args({{"flowers", Value(false)}, {"animals", Value(true)},
             {"feature_layers", Value(Array{Value(3), Value("Caves A")})}}),
       stored, switched},
      {"all_features wins and its list is not read",
       args({{"all_features", Value(true)}, {"caves", Value(false)}, {"feature_layers", Value("malformed")}}), stored,
       all_features},
      {"nothing stored", args({}), core::ExportSteps{}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportToolFixture f;
    if (c.what != std::string("nothing stored")) f.app->project_mut()->export_steps = c.stored;
    Object o = c.extra.as_object();
    o.insert("path", Value((f.out() / "W").string()));
    o.insert("dry_run", Value(true));
    const McpReply reply = f.call(Value(std::move(o)));
    ASSERT_EQ(error_of(reply), "<success>");
    ASSERT_TRUE(f.app->project->export_steps.has_value());
    const core::ExportSteps& got = *f.app->project->export_steps;
    EXPECT_EQ(got.vanilla_caves, c.want.vanilla_caves);
    EXPECT_EQ(got.vanilla_ores, c.want.vanilla_ores);
    EXPECT_EQ(got.cactus, c.want.cactus);
    EXPECT_EQ(got.grass_patches, c.want.grass_patches);
    EXPECT_EQ(got.flowers, c.want.flowers);
    EXPECT_EQ(got.sugar_cane, c.want.sugar_cane);
    EXPECT_EQ(got.animals, c.want.animals);
    EXPECT_EQ(got.feature_layers, c.want.feature_layers);
    EXPECT_TRUE(got.resource_layers.empty());
  }
}

TEST(ExportWorldTool, AllResourcesTakesEveryResourceLayerAndTheOres) {
  ExportToolFixture f;
  ASSERT_FALSE(f.resource_names().empty());
  const McpReply reply = f.call(args({{"path", Value((f.out() / "W").string())}, {"dry_run", Value(true)},
                                      {"all_resources", Value(true)}, {"ores", Value(false)},
                                      {"resource_layers", Value(Array{Value(999)})}}));
  ASSERT_EQ(error_of(reply), "<success>");
  EXPECT_TRUE(f.app->project->export_steps->vanilla_ores);
  EXPECT_EQ(f.app->project->export_steps->resource_layers, f.resource_names());
}

TEST(ExportWorldTool, TheSettingsLineNamesTheVersionRowAndTheGenerator) {
  struct Case {
    Value version;
    Value generator;
    std::optional<WorldGenerator> stored;
    std::string line;
  };
  const Case cases[] = {
      {Value("1.20.4"), Value("minecraft"), std::nullopt, "Settings: Minecraft 1.20.1, generator minecraft, node graph not applied, dry run."},
      {Value(" 1.21.11 "), Value("ocean"), std::nullopt, "Settings: Minecraft 1.20.5, generator ocean, node graph not applied, dry run."},
      {Value("27"), Value(5), WorldGenerator{WorldGenerator::Superflat{70}},
       "Settings: Minecraft 26.1, generator superflat, node graph not applied, dry run."},
      {Value(), Value(), std::nullopt, "Settings: Minecraft 1.20.1, generator void, node graph not applied, dry run."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::json::to_text(c.version));
    ExportToolFixture f;
    f.app->options.generator = c.stored;
    const McpReply reply =
        f.call(args({{"path", Value((f.out() / "W").string())}, {"dry_run", Value(true)}, {"version", c.version},
                     {"generator", c.generator}, {"apply_nodes", Value(true)}}));
    const std::string text = text_of(reply);
    EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << text;
  }
}

// ---- real exports --------------------------------------------------------------------------------------

TEST(ExportWorldTool, ExportsIntoTheParentAWorldNamedAfterTheLastComponentAndAnswersWhenTheJobEnds) {
  ExportToolFixture f;
  // While the user's export runs, a call is answered at once and not retried.
  ExportDialog user;
  user.world_name = "User";
  user.dest = f.out();
  f.app->start_export(user);
  ASSERT_TRUE(f.app->jobs.world_export.has_value());
  f.send(args({{"path", Value((f.out() / "Other").string())}}));
  f.frame();
  ASSERT_EQ(f.answers.size(), 1u);
  EXPECT_EQ(error_of(f.answers[0]), "An export is already running.");
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.world_export; }));

  const fs::path asked = f.out() / "My: World/";
  f.send(args({{"path", Value(asked.string())}, {"version", Value("1.20.5")}}));
  f.frame();
  ASSERT_TRUE(f.app->agent_calls.job.has_value()) << "the call waits for its job";
  ASSERT_TRUE(f.app->jobs.world_export.has_value());
  ASSERT_TRUE(f.frames_until([&] { return f.answers.size() == 2; }));
  const std::string text = text_of(f.answers[1]);
  const size_t first_feed = text.find('\n');
  ASSERT_NE(first_feed, std::string::npos);
  EXPECT_EQ(f.app->status, text.substr(0, first_feed));
  EXPECT_NE(text.find("\nSettings: Minecraft 1.20.5, generator void, node graph not applied, files written.\n"
                      "Schematics placed: 0 from layers, 0 placed individually."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(text.size() - 13), "individually.") << "no trailing line feed";
  const fs::path world = f.out() / "My_ World";
  EXPECT_TRUE(fs::is_regular_file(world / "level.dat"));
  EXPECT_TRUE(fs::is_regular_file(world / "region" / "r.0.0.mca"));
  EXPECT_FALSE(fs::exists(f.out() / "Other"));
  EXPECT_EQ(f.app->options.export_path, f.out().native());
  EXPECT_EQ(f.app->options.export_version, "1.20.5");
  const std::optional<std::string> decoded = test::decode_first_chunk(world / "region" / "r.0.0.mca", f.scratch.path());
  if (!decoded) GTEST_SKIP() << "no python3 with the lz4 module (Debian package python3-lz4)";
  EXPECT_NE(decoded->find("xPos 0"), std::string::npos) << *decoded;
}

TEST(ExportWorldTool, ADryRunWritesNothingAndStoresNothingInTheOptions) {
  ExportToolFixture f;
  f.app->options.export_version = "26.1";
  const auto generator = f.app->options.generator;
  const McpReply reply = f.call(args({{"path", Value((f.out() / "Dry").string())}, {"dry_run", Value(true)},
                                      {"version", Value("1.20.1")}, {"generator", Value("ocean")}}));
  const std::string text = text_of(reply);
  EXPECT_NE(text.find("\nSettings: Minecraft 1.20.1, generator ocean, node graph not applied, dry run.\n"),
            std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(f.out()));
  EXPECT_FALSE(f.app->options.export_path.has_value());
  EXPECT_EQ(f.app->options.export_version, "26.1");
  EXPECT_EQ(f.app->options.generator, generator);
}

TEST(ExportWorldTool, AnExportOverALargerWorldLeavesOnlyTheNewMapsRegions) {
  ExportToolFixture f(600, 40);  // regions r.0.0 and r.1.0
  const Value same = args({{"path", Value((f.out() / "Same").string())}});
  ASSERT_EQ(error_of(f.call(same)), "<success>");
  ASSERT_TRUE(fs::exists(f.out() / "Same" / "region" / "r.1.0.mca"));
  auto made = core::TerrainProject::new_flat(40, 24);
  ASSERT_TRUE(made);
  f.app->replace_project(std::make_shared<core::TerrainProject>(std::move(made).value()));
  ASSERT_EQ(error_of(f.call(same)), "<success>");
  std::vector<std::string> regions;
  for (const auto& entry : fs::directory_iterator(f.out() / "Same" / "region")) {
    regions.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(regions, std::vector<std::string>{"r.0.0.mca"});
}

}  // namespace
}  // namespace quarrend::app

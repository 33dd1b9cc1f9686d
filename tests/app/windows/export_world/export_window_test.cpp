#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "app/windows/export_world/export_model.hpp"
#include "app/map_tools/select_tool/float_content.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/worldgen/world_generator.hpp"
#include "io/export/world_input.hpp"
#include "support/app_fixture.hpp"
#include "support/region_chunk.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::worldgen::WorldGenerator;

// The application on a small flat project named "Isle", its worlds written under `out`.
struct ExportFixture : test::AppFixture {
  explicit ExportFixture(uint64_t width = 40, uint64_t depth = 24) {
    app->splash.show = false;
    auto made = core::TerrainProject::new_flat(width, depth);
    EXPECT_TRUE(made);
    auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
    p->name = "Isle";
    for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, 62.0f);
    app->replace_project(p);
    fs::create_directories(out());
  }
  fs::path out() const { return scratch.path() / "worlds"; }
  ExportDialog dialog(std::string name = "Isle") const {
    ExportDialog d;
    d.world_name = std::move(name);
    d.dest = out();
    d.version = 1;
    return d;
  }
  // Frames until the export slot is empty again.
  bool finish() {
    return frames_until([&] { return !app->jobs.world_export; });
  }
  // A combined-layer instance on cell 0, so an export needs a folded copy (and a memory check).
  void add_combined_instance() {
    core::TerrainProject* p = app->project_mut();
    ASSERT_NE(p, nullptr);
    p->combined_layers.push_back(core::CombinedLayer{"Mix", {1, 1, 1}, {core::combined_ref::Material{1}}});
    p->stack_grid_mut(core::LayerKind::Combined).add_layer(0, 1, 255);
  }
  void refuse_memory() { services->ram = core::planes::MemFigures{1, 1}; }
  test::TempDir scratch;
};

void write_marker(const fs::path& world) {
  fs::create_directories(world);
  std::ofstream(world / "marker.txt") << "old";
}

TEST(ExportWindow, OpensFromTheProjectAndTheSavedOptions) {
  struct Case {
    std::optional<std::string> saved;
    uint8_t row;
  };
  for (const Case& c : {Case{"1.20.5", 1}, Case{"banana", 0}, Case{std::nullopt, 0}}) {
    ExportFixture f;
    f.app->options.export_path = "/saved/worlds";
    f.app->options.export_version = c.saved;
    f.app->options.generator = WorldGenerator{WorldGenerator::Superflat{70}};
    f.app->export_anvil_dialog();
    ASSERT_TRUE(f.app->export_world.dialog);
    const ExportDialog& d = *f.app->export_world.dialog;
    EXPECT_EQ(d.world_name, "Isle");
    EXPECT_EQ(d.dest, fs::path("/saved/worlds"));
    EXPECT_EQ(d.generator, (WorldGenerator{WorldGenerator::Superflat{70}}));
    EXPECT_EQ(d.version, c.row) << c.saved.value_or("none");
    f.frame();
    EXPECT_NE(ImGui::FindWindowByName("Export World###export_world"), nullptr);
  }
}

TEST(ExportWindow, DoesNotOpenWhileAnExportRuns) {
  ExportFixture f;
  f.app->start_export(f.dialog());
  ASSERT_TRUE(f.app->jobs.world_export);
  f.app->export_anvil_dialog();
  EXPECT_FALSE(f.app->export_world.dialog);
  ASSERT_TRUE(f.finish());
}

TEST(ExportJob, WritesAWorldTheIndependentDecoderReads) {
  ExportFixture f;
  f.app->export_world.dialog = f.dialog();
  f.app->press_export();
  ASSERT_TRUE(f.app->jobs.world_export);
  EXPECT_EQ(f.app->jobs.world_export->total, 3u * 2u);
  ASSERT_TRUE(f.finish());
  const fs::path world = f.out() / "Isle";
  EXPECT_EQ(f.app->status.rfind("Exported Minecraft world to " + world.string() + " in ", 0), 0u) << f.app->status;
  EXPECT_EQ(f.app->options.export_path, f.out().native());
  EXPECT_EQ(f.app->options.export_version, "1.20.5");
  EXPECT_EQ(f.app->options.generator, (WorldGenerator{WorldGenerator::Void{}}));
  ASSERT_TRUE(f.app->project->export_steps);
  ASSERT_TRUE(fs::is_regular_file(world / "level.dat"));

  // The first chunk's record, as the region file holds it, through the Python decoder.
  const auto decoded = test::decode_first_chunk(world / "region" / "r.0.0.mca", f.scratch.path());
  if (!decoded) GTEST_SKIP() << "no python3 with the lz4 module (Debian package python3-lz4)";
  EXPECT_NE(decoded->find("xPos 0"), std::string::npos) << *decoded;
}

// The decoder's "top" line of the first chunk of a world's region r.0.0: the top block of each
// column; empty when no decoder can run.
std::string first_chunk_tops(const ExportFixture& f, const fs::path& world) {
  const auto decoded = test::decode_first_chunk(world / "region" / "r.0.0.mca", f.scratch.path());
  if (!decoded) return {};
  const std::string& text = *decoded;
  const size_t at = text.find("\ntop ");
  return at == std::string::npos ? "no top line" : text.substr(at + 5, text.find('\n', at + 1) - at - 5);
}

TEST(ExportJob, ApplyingTheNodeEditorBakesACopyOnly) {
  ExportFixture f;
  core::NodeGraph& g = f.app->node_graph;
  for (core::NodeKind k : {core::NodeKind{core::kinds::Constant{80}}, core::NodeKind{core::kinds::ApplyHeight{core::HeightMode::Replace}}}) {
    core::Node n;
    n.kind = std::move(k);
    ASSERT_TRUE(g.add_node_copy(n, {0, 0}));
  }
  g.connections.push_back(core::Connection{0, 0, 1, 0});
  ASSERT_TRUE(g.has_active_sink());
  f.app->export_world.dialog = f.dialog("Plain");
  f.app->press_export();
  ASSERT_TRUE(f.finish());
  ExportDialog baked = f.dialog("Baked");
  baked.apply_nodes = true;
  f.app->export_world.dialog = baked;
  f.app->press_export();
  ASSERT_TRUE(f.finish());
  ASSERT_TRUE(fs::is_regular_file(f.out() / "Baked" / "level.dat")) << f.app->status;
  EXPECT_EQ(f.app->project->height_at(0), 62.0f);  // the open project stays unbaked

  const std::string plain = first_chunk_tops(f, f.out() / "Plain");
  if (plain.empty()) GTEST_SKIP() << "no python3 with the lz4 module (Debian package python3-lz4)";
  const std::string tops = first_chunk_tops(f, f.out() / "Baked");
  ASSERT_FALSE(tops.empty());
  EXPECT_EQ(std::stoi(tops), std::stoi(plain) + 18) << plain << " / " << tops;
}

// An export started while lifted terrain floats elsewhere writes the terrain without the float:
// the float is cancelled first, so the world holds neither the lift's hole nor the moved copy.
TEST(ExportJob, AnExportStartedWhileContentFloatsWritesTheProjectWithoutIt) {
  ExportFixture f;
  core::TerrainProject* p = f.app->project_mut();
  ASSERT_NE(p, nullptr);
  auto mask = std::make_shared<core::SelectionMask>(static_cast<uint32_t>(p->width), static_cast<uint32_t>(p->depth));
  for (uint32_t z = 2; z <= 4; ++z) {
    for (uint32_t x = 2; x <= 4; ++x) {
      p->set_height_at(x + z * p->width, 80.0f);
      mask->insert(x, z);
    }
  }
  f.app->selection.mask = mask;
  ++f.app->selection_revision;
  f.app->export_world.dialog = f.dialog("Plain");
  f.app->press_export();
  ASSERT_TRUE(f.finish());

  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  FloatContent& fc = f.app->tools.content;
  ASSERT_TRUE(selection::float_selection(fc, *f.app, nullptr, all, true, false, {}));
  fc.floating->transform.center_x += 20.0f;  // out of the first chunk
  selection::update_float_preview(fc, *f.app, nullptr, {});
  ASSERT_LT(f.app->project->height_at(3 + 3 * 40), 80.0f) << "the lift shows in the project";
  f.app->export_world.dialog = f.dialog("Floating");
  f.app->press_export();
  EXPECT_FALSE(fc.floating) << "the float is cancelled before the job takes the project";
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->height_at(3 + 3 * 40), 80.0f);
  EXPECT_EQ(f.app->project->height_at(23 + 3 * 40), 62.0f);

  const std::string plain = first_chunk_tops(f, f.out() / "Plain");
  if (plain.empty()) GTEST_SKIP() << "no python3 with the lz4 module (Debian package python3-lz4)";
  EXPECT_EQ(first_chunk_tops(f, f.out() / "Floating"), plain);
  EXPECT_EQ(test::decode_first_chunk(f.out() / "Floating" / "region" / "r.0.0.mca", f.scratch.path()),
            test::decode_first_chunk(f.out() / "Plain" / "region" / "r.0.0.mca", f.scratch.path()));
}

// The application's selection and saved constraint sets reach the graph the export bakes: each
// ApplyHeight sink adds 1 where its mask holds.
TEST(ExportJob, TheBakeSeesTheApplicationsSelectionAndConstraintSets) {
  ExportFixture f;
  core::TerrainProject* p = f.app->project_mut();
  ASSERT_NE(p, nullptr);
  for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, i % p->width < 20 ? 62.0f : 90.0f);
  const uint32_t low_picked = 0, high_picked = 25 + 3 * 40;
  auto mask = std::make_shared<const core::SelectionMask>(core::SelectionMask::from_indices(
      static_cast<uint32_t>(p->width), static_cast<uint32_t>(p->depth), {low_picked, high_picked}));
  f.app->selection.mask = mask;
  using core::brush::ConstraintPreset;
  auto presets = std::make_shared<const std::unordered_map<std::string, ConstraintPreset>>(
      std::unordered_map<std::string, ConstraintPreset>{
          {"Low", ConstraintPreset{core::brush::ConstraintLogic::All, {core::brush::row::Altitude{0, 70}}}},
          {"Picked", ConstraintPreset{core::brush::ConstraintLogic::All, {core::brush::row::Selection{false}}}}});
  f.app->constraint_presets = presets;
  core::NodeGraph& g = f.app->node_graph;
  for (core::NodeKind source : {core::NodeKind{core::kinds::ConstraintSet{"Low"}},
                                core::NodeKind{core::kinds::ConstraintSet{"Picked"}},
                                core::NodeKind{core::kinds::Selection{false}}}) {
    core::Node n;
    n.kind = std::move(source);
    const std::optional<uint32_t> from = g.add_node_copy(n, {0, 0});
    n.kind = core::kinds::ApplyHeight{core::HeightMode::Add};
    const std::optional<uint32_t> to = g.add_node_copy(n, {0, 0});
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(g.connect(*from, 0, *to, 0));
  }
  ASSERT_FALSE(g.selection);

  ExportDialog d = f.dialog();
  d.apply_nodes = true;
  f.app->start_export(std::move(d));
  ASSERT_TRUE(f.app->jobs.world_export);
  EXPECT_EQ(g.selection, mask) << "shared, not copied";
  EXPECT_EQ(g.constraint_presets, presets);

  // The graph the job took is this one with these slots: its bake on a copy.
  const core::NodeGraph taken = g.clone();
  Result<io::WorldInput> baked =
      io::prepare_world_export(SharedProject(f.app->project), &taken, core::ExportSteps{}, export_world::target_of(0));
  ASSERT_TRUE(baked) << baked.error().to_string();
  const core::TerrainProject& b = *baked->project;
  for (uint64_t i = 0; i < b.cells(); ++i) {
    const bool low = i % b.width < 20;
    const bool picked = i == low_picked || i == high_picked;
    const float expected = (low ? 62.0f : 90.0f) + (low ? 1.0f : 0.0f) + (picked ? 2.0f : 0.0f);
    ASSERT_EQ(b.height_at(i), expected) << "cell " << i;
  }
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status.rfind("Exported", 0), 0u) << f.app->status;
  EXPECT_EQ(f.app->project->height_at(low_picked), 62.0f);
}

TEST(ExportJob, OptionsAreSavedEvenWhenTheMemoryCheckRefuses) {
  ExportFixture f;
  f.add_combined_instance();
  f.refuse_memory();
  f.app->start_export(f.dialog());
  EXPECT_FALSE(f.app->jobs.world_export);
  EXPECT_TRUE(f.app->message) << "the low-memory message";
  EXPECT_EQ(f.app->options.export_version, "1.20.5");
  EXPECT_EQ(f.app->options.export_path, f.out().native());
  const std::string saved = test::read_file(f.data_folder() / "options.json");
  EXPECT_NE(saved.find("\"1.20.5\""), std::string::npos);
}

TEST(ExportJob, ALargeMapCountsItsChunks) {
  ExportFixture f(1000, 1000);
  ExportDialog d = f.dialog();
  // A destination that is a file: the export fails at once, before any chunk.
  std::ofstream(f.out() / "plain") << "x";
  d.dest = f.out() / "plain";
  f.app->start_export(std::move(d));
  ASSERT_TRUE(f.app->jobs.world_export);
  EXPECT_EQ(f.app->jobs.world_export->total, 3969u);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status.rfind("Export failed: ", 0), 0u) << f.app->status;
}

TEST(ExportJob, DryRunWithoutDestinationPassesTheBareFolderName) {
  ExportFixture f;
  const std::string before = test::read_file(f.data_folder() / "options.json");
  ExportDialog d = f.dialog("Bare World");
  d.dest.reset();
  d.dry_run = true;
  f.app->start_export(std::move(d));
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status.rfind("Exported Minecraft world to Bare World in ", 0), 0u) << f.app->status;
  EXPECT_FALSE(fs::exists("Bare World"));
  EXPECT_EQ(test::read_file(f.data_folder() / "options.json"), before);
  EXPECT_FALSE(f.app->options.export_path);
}

TEST(ExportJob, CombinedLayersAreFoldedInACopyBeforeTheThreadStarts) {
  ExportFixture f;
  f.add_combined_instance();
  f.app->start_export(f.dialog());
  ASSERT_TRUE(f.app->jobs.world_export);
  EXPECT_EQ(f.app->project.use_count(), 1) << "the job holds its own folded copy";
  EXPECT_EQ(f.app->project->stacks[core::index_of(core::LayerKind::Combined)].entries(), 1u);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status.rfind("Exported", 0), 0u) << f.app->status;
}

TEST(ExportJob, AnAgentExportAnswersSummarySettingsAndSchematics) {
  ExportFixture f;
  std::optional<McpReply> reply;
  f.app->agent_calls.job = McpJobWait{std::nullopt, [&](McpReply r) { reply = std::move(r); }, McpJob::Export, "export_world"};
  ExportDialog d = f.dialog();
  d.from_agent = true;
  f.app->start_export(std::move(d));
  ASSERT_TRUE(f.finish());
  ASSERT_TRUE(reply);
  const auto* items = std::get_if<std::vector<core::json::Value>>(&*reply);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 1u);
  const std::string text = (*items)[0].as_object().find("text")->as_string();
  std::istringstream lines(text);
  std::string summary, settings, schematics;
  std::getline(lines, summary);
  std::getline(lines, settings);
  std::getline(lines, schematics);
  EXPECT_EQ(summary, f.app->status);
  EXPECT_EQ(settings, "Settings: Minecraft 1.20.5, generator void, node graph not applied, files written.");
  EXPECT_EQ(schematics, "Schematics placed: 0 from layers, 0 placed individually.");
}

// ---- overwrite ----------------------------------------------------------------------------------

TEST(ExportOverwrite, TheOldWorldSurvivesARefusedStartAndAFailedExport) {
  {
    ExportFixture f;
    write_marker(f.out() / "Isle");
    f.add_combined_instance();
    f.refuse_memory();
    f.app->export_world.dialog = f.dialog();
    f.app->press_export();
    ASSERT_TRUE(f.app->export_world.overwrite_pending);
    f.app->answer_export_overwrite(true);
    EXPECT_FALSE(f.app->jobs.world_export);
    EXPECT_TRUE(fs::exists(f.out() / "Isle" / "marker.txt")) << "refused start";
  }
  {
    ExportFixture f;
    write_marker(f.out() / "Isle");
    f.app->export_world.dialog = f.dialog();
    f.app->press_export();
    ASSERT_TRUE(f.app->export_world.overwrite_pending);
    // Edited while the question shows: a preset the exporter refuses.
    f.app->export_world.dialog->generator = WorldGenerator{WorldGenerator::Custom{"x*y"}};
    f.app->answer_export_overwrite(true);
    ASSERT_TRUE(f.app->jobs.world_export);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.app->status.rfind("Export failed: ", 0), 0u) << f.app->status;
    EXPECT_TRUE(fs::exists(f.out() / "Isle" / "marker.txt")) << "failed export";
    EXPECT_EQ(std::distance(fs::directory_iterator(f.out()), fs::directory_iterator()), 1) << "nothing left aside";
  }
}

TEST(ExportOverwrite, ASuccessfulExportReplacesTheOldWorldWhole) {
  ExportFixture f;
  write_marker(f.out() / "Isle");
  f.app->export_world.dialog = f.dialog();
  f.app->press_export();
  ASSERT_TRUE(f.app->export_world.overwrite_pending);
  f.app->press_export();  // a second Export while the question shows does nothing
  EXPECT_FALSE(f.app->jobs.world_export);
  f.app->answer_export_overwrite(true);
  ASSERT_TRUE(f.finish());
  EXPECT_FALSE(fs::exists(f.out() / "Isle" / "marker.txt"));
  EXPECT_TRUE(fs::exists(f.out() / "Isle" / "level.dat"));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.out()), fs::directory_iterator()), 1) << "nothing left aside";
}

TEST(ExportOverwrite, ANameChangedWhileAskingAsksAgain) {
  ExportFixture f;
  write_marker(f.out() / "Isle");
  write_marker(f.out() / "Other");
  f.app->export_world.dialog = f.dialog();
  f.app->press_export();
  ASSERT_EQ(f.app->export_world.overwrite_folder, f.out() / "Isle");
  f.app->export_world.dialog->world_name = "Other";
  f.app->answer_export_overwrite(true);
  EXPECT_FALSE(f.app->jobs.world_export);
  EXPECT_TRUE(f.app->export_world.overwrite_pending);
  EXPECT_EQ(f.app->export_world.overwrite_folder, f.out() / "Other");
  // Cancel returns to the filled-in window; nothing is touched.
  f.app->answer_export_overwrite(false);
  EXPECT_FALSE(f.app->export_world.overwrite_pending);
  ASSERT_TRUE(f.app->export_world.dialog);
  EXPECT_EQ(f.app->export_world.dialog->world_name, "Other");
  EXPECT_TRUE(fs::exists(f.out() / "Isle" / "marker.txt"));
  EXPECT_TRUE(fs::exists(f.out() / "Other" / "marker.txt"));
}

TEST(ExportOverwrite, ContinueAfterTheWindowWasCancelledDoesNothing) {
  ExportFixture f;
  write_marker(f.out() / "Isle");
  f.app->export_world.dialog = f.dialog();
  f.app->press_export();
  f.app->export_world.dialog.reset();  // the window's Cancel
  f.app->answer_export_overwrite(true);
  EXPECT_FALSE(f.app->jobs.world_export);
  EXPECT_TRUE(fs::exists(f.out() / "Isle" / "marker.txt"));
}

}  // namespace
}  // namespace quarrend::app

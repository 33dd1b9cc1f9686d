#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "app/windows/worldpainter_import/wp_import_model.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
namespace wp = io::worldpainter;

wp::ImportWarning warn(wp::WarningKind kind, std::string name = "", std::string detail = "", uint64_t count = 0) {
  wp::ImportWarning w;
  w.kind = kind;
  w.name = std::move(name);
  w.detail = std::move(detail);
  w.count = count;
  return w;
}

wp::ImportWarning object_warn(wp::ObjectErrorKind kind, std::string format = "", std::array<uint32_t, 3> size = {}) {
  wp::ImportWarning w;
  w.kind = wp::WarningKind::ObjectIgnored;
  w.object = {kind, std::move(format), size};
  return w;
}

wp::WpImportResult result_with(std::vector<wp::ImportWarning> warnings) {
  wp::WpImportResult r{core::TerrainProject::new_flat(8, 4).value(), "2.26.1", {"a", "b"}, std::move(warnings), 5, 3,
                       2, 0, false};
  r.project.name = "Isle";
  return r;
}

TEST(WpImport, TheTenWarningAndElevenObjectErrorTexts) {
  test::AppFixture f;
  using W = wp::WarningKind;
  using O = wp::ObjectErrorKind;
  const std::pair<wp::ImportWarning, const char*> cases[] = {
      {warn(W::TerrainLimit), "More than 256 distinct terrains: the trailing ones were skipped."},
      {warn(W::BiomeDropped, "", "", 3), "3 biome(s) with no modern Minecraft equivalent were skipped."},
      {warn(W::BiomeCustomFallback, "", "", 2),
       "2 custom biome(s) without a Minecraft id were reassigned to the fallback biome: reassign them in the Biomes "
       "panel."},
      {warn(W::CoverLimit, "Moss"), "More than 255 ground covers: « Moss » and the following ones were skipped."},
      {warn(W::SchematicLimit, "Trees"),
       "More than 255 schematic layers: « Trees » and the following ones were skipped."},
      {warn(W::SchematicSave, "oak", "disk full"), "Schematic « oak » could not be saved to the library: disk full."},
      {warn(W::SchematicEmpty, "Rocks"), "Schematic layer « Rocks » was imported without any usable schematic."},
      {warn(W::DimensionIgnored, "Nether"), "Dimension « Nether » was ignored."},
      {warn(W::LayerUnsupported, "Frost", "Frost layer"), "Layer « Frost » (Frost layer) is not supported."},
      {object_warn(O::Unreadable), "3D object skipped: unreadable object."},
      {object_warn(O::Format, "bo3"), "3D object skipped: unsupported object format: bo3."},
      {object_warn(O::PaletteMissing), "3D object skipped: palette missing."},
      {object_warn(O::PaletteUnreadable), "3D object skipped: unreadable palette."},
      {object_warn(O::PaletteEmpty), "3D object skipped: empty palette."},
      {object_warn(O::BlocksMissing), "3D object skipped: blocks missing."},
      {object_warn(O::BlocksUnreadable), "3D object skipped: unreadable blocks."},
      {object_warn(O::BlocksTruncated), "3D object skipped: truncated block table."},
      {object_warn(O::ZeroDims), "3D object skipped: zero dimensions."},
      {object_warn(O::TooBig, "", {4000000000u, 2, 3}), "3D object skipped: object too large (4000000000x2x3)."},
      {object_warn(O::NoBlock), "3D object skipped: no convertible block."},
  };
  for (const auto& [w, text] : cases) EXPECT_EQ(wp_warning_text(f.app->locale, w), text);
}

TEST(WpImport, ReportListsTwelveWarningsAndCountsTheRest) {
  test::AppFixture f;
  std::vector<wp::ImportWarning> twelve(12, warn(wp::WarningKind::DimensionIgnored, "End"));
  const std::string report12 = wp_report_text(f.app->locale, result_with(twelve));
  EXPECT_EQ(report12.find("more."), std::string::npos);
  twelve.push_back(warn(wp::WarningKind::DimensionIgnored, "Nether"));
  const std::string report13 = wp_report_text(f.app->locale, result_with(twelve));
  std::string want =
      "World « Isle » imported.\nWorldPainter version: 2.26.1\n"
      "5 materials, 3 ground covers, 2 schematic layers, 2 3D objects in the library.\n\nNot imported:";
  for (int i = 0; i < 12; ++i) want += "\n\u2022 Dimension « End » was ignored.";
  EXPECT_EQ(report13, want + "\n… and 1 more.");
}

TEST(WpImport, ReportWithoutWarningsOrVersionEndsAfterItsCounts) {
  test::AppFixture f;
  wp::WpImportResult r = result_with({});
  r.version.clear();
  r.biomes = 4;
  r.annotations = true;
  EXPECT_EQ(wp_report_text(f.app->locale, r),
            "World « Isle » imported.\n5 materials, 3 ground covers, 2 schematic layers, 2 3D objects in the "
            "library.\n4 biome(s) imported.\nAnnotations imported.");
  EXPECT_EQ(wp_summary_line("isle.world", r),
            "isle.world imported as a new project (WorldPainter, version unknown): 5 material(s), 3 cover(s), 2 object layer(s), 2 "
            "schematic(s) stored in the library, 4 biome(s), 0 warning(s).");
}

TEST(WpImport, ANameThatIsNotUtf8BecomesWorld) {
  EXPECT_EQ(wp_world_name("/w/My Isle.world"), "My Isle.world");
  EXPECT_EQ(wp_world_name(fs::path("/w/\xff\xfe.world")), "world");
}

struct WpFixture : test::AppFixture {
  WpFixture() {
    app->splash.show = false;
    app->wp_reader = [this](const fs::path& p, const wp::WpImportOptions& o,
                            wp::ProgressInner&) -> Result<wp::WpImportResult> {
      read_path = p;
      options = o;
      if (fail) return Error::other("not a gzip stream").context("reading " + p.string());
      return result_with({warn(wp::WarningKind::TerrainLimit)});
    };
    app->agent_calls.job = McpJobWait{std::nullopt, [this](McpReply r) { replies.push_back(std::move(r)); },
                               McpJob::WorldImport, "import_world"};
  }
  bool fail = false;
  fs::path read_path;
  wp::WpImportOptions options;
  std::vector<McpReply> replies;
};

TEST(WpImport, ASuccessfulImportIsAdoptedReportedAndAnswered) {
  WpFixture f;
  test::TempDir dir;
  f.app->project_path = dir / "mine.quarrend";
  f.app->create_lock();
  f.app->open_wp_import_dialog("/w/isle.world");
  ASSERT_TRUE(f.app->dialogs.wp_import);
  WpImportDialog request = *f.app->dialogs.wp_import;
  request.options = {false, false, false, false, false};
  f.app->dialogs.wp_import.reset();
  f.app->start_wp_import(request);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.wp_import; }));
  EXPECT_EQ(f.read_path, fs::path("/w/isle.world"));
  EXPECT_FALSE(f.options.biomes);
  EXPECT_EQ(f.app->project->name, "Isle");
  EXPECT_EQ(f.app->project->width, 8u);
  EXPECT_TRUE(f.app->dirty);
  EXPECT_FALSE(f.app->project_path);
  EXPECT_FALSE(fs::exists(dir / "mine.quarrend.lock")) << "the replaced project's file is no longer open";
  EXPECT_EQ(f.app->status, "WorldPainter world isle.world imported");
  ASSERT_TRUE(f.app->message);
  EXPECT_EQ(f.app->message->title, "WorldPainter import report");
  ASSERT_EQ(f.replies.size(), 1u);
  const auto* items = std::get_if<std::vector<core::json::Value>>(&f.replies[0]);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(*items, std::vector<core::json::Value>{text_content(wp_summary_line("isle.world", result_with(
                                                       {warn(wp::WarningKind::TerrainLimit)})))});
}

TEST(WpImport, AFailedImportKeepsTheProjectAndAnswersWithTheChain) {
  WpFixture f;
  f.fail = true;
  const auto before = f.app->project;
  f.app->start_wp_import({"/w/x.world", "x.world", {}});
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.wp_import; }));
  EXPECT_EQ(f.app->project, before);
  EXPECT_EQ(f.app->status, "WorldPainter import failed: reading /w/x.world: not a gzip stream");
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(std::get<std::string>(f.replies[0]), "WorldPainter import failed: reading /w/x.world: not a gzip stream");
}

TEST(WpImport, TheRealReaderFailsSayingSoAndNoDialogOpensWhileAJobRuns) {
  WpFixture f;
  f.app->wp_reader = io::worldpainter::import_world;
  f.app->start_wp_import({"/w/x.world", "x.world", {}});
  f.app->open_wp_import_dialog("/w/y.world");
  EXPECT_FALSE(f.app->dialogs.wp_import);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.wp_import; }));
  EXPECT_EQ(f.app->status,
            "WorldPainter import failed: ouverture de /w/x.world: systeme: No such file or directory");
  // The agent reads the same chain in English.
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(std::get<std::string>(f.replies[0]),
            "WorldPainter import failed: opening /w/x.world: system: No such file or directory");
}

TEST(WpImport, AnAgentReadsTheReadersErrorsInEnglishWithTheirPathsAndNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"ce fichier n'est pas un monde WorldPainter (en-tete gzip absent)",
       "this file is not a WorldPainter world (no gzip header)"},
      {"decompression du monde: corrupt deflate stream", "decompressing the world: corrupt deflate stream"},
      {"lecture du fichier: 900 octets demandes, 512 octets de memoire disponibles",
       "reading the file: 900 bytes asked, 512 bytes of memory available"},
      {"la dimension ne contient aucune tuile exploitable", "the dimension holds no usable tile"},
      {"la dimension ne contient aucune tuile", "the dimension holds no tile"},
      {"creation du projet: hauteurs du monde invalides : minimum 40 au-dessus du maximum 10",
       "creating the project: invalid world heights: minimum 40 above the maximum 10"},
      {"monde trop grand pour Quarrend : 70000x128 blocs (maximum 65536 par cote)",
       "world too large for Quarrend: 70000x128 blocks (at most 65536 a side)"},
      {"flux Java illisible : stream ends: 4 bytes needed, 0 remain",
       "unreadable Java stream: stream ends: 4 bytes needed, 0 remain"},
      {"not a gzip stream", "not a gzip stream"},
  };
  for (const auto& [french, english] : cases) EXPECT_EQ(wp_agent_error(french), english) << french;
}

}  // namespace
}  // namespace quarrend::app

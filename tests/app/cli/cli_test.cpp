#include "app/cli/cli.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "io/project_file/project_load.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::cli {
namespace {

using Generator = core::worldgen::WorldGenerator;

const std::string kUsage =
    "usage: quarrend --export <projet.quarrend> <dossier_sortie|image.png> [--as world|colormap|heightmap] "
    "[--contours <blocs>] [--textures] [--biomes] [--normalize] [--water-elevation] [--version <minecraft>] "
    "[--all-features] [--all-resources] [--vanilla-features] [--vanilla-resources] [--layer-features] "
    "[--layer-resources] [--caves] [--ores] [--cactus] [--grass] [--flowers] [--sugar-cane] [--animals] [--dry] "
    "[--generator void|minecraft|ocean]\n";

const std::string kNoDisplay =
    "Error: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
    "use --export <project.quarrend> <output> to run without one\n";

TEST(Cli, RunWritesTheExactMessagesAndExitStatus) {
  // The windowed start sweeps paging scratch files of the temporary folder: keep it private.
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  // Without a display the windowed start fails with one line.
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  struct Case {
    Args args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"quarrend", "--export"}, kUsage, 1},
      {{"quarrend", "--export", "island.quarrend"}, kUsage, 1},
      {{"quarrend", "--export", "island.quarrend", "out", "--as", "png"},
       "--as: valeur invalide \"png\" (attendue: world, colormap ou heightmap)\n", 1},
      // The generator is checked before the output kind, and both before the argument count.
      {{"quarrend", "--export", "island.quarrend", "out", "--as", "png", "--generator", "flat"},
       "--generator: valeur invalide \"flat\" (attendue: void, minecraft ou ocean)\n", 1},
      {{"quarrend", "--export", "--generator", "flat"},
       "--generator: valeur invalide \"flat\" (attendue: void, minecraft ou ocean)\n", 1},
      {{"quarrend", "--export", "--as", "tiff"},
       "--as: valeur invalide \"tiff\" (attendue: world, colormap ou heightmap)\n", 1},
      {{"quarrend", "--export", "p", "o", "--as", "a\"b\\c\n\x01"},
       "--as: valeur invalide \"a\\\"b\\\\c\\n\\u{1}\" (attendue: world, colormap ou heightmap)\n", 1},
      // Valid requests reach the commands: the world export, the colour map and the heightmap, which
      // all fail here on a missing project file.
      {{"quarrend", "--export", "island.quarrend", "out"},
       "[cli] version cible : 1.20.1 -> 1.19 - 1.20.4\n"
       "[cli] post-process : caves vanilla=false minerais vanilla=false cactus=false grass patches=false "
       "flowers=false sugar cane=false animaux=false feature layers=false resource layers=false\n"
       "[cli] chargement de island.quarrend ...\n"
       "[cli] echec du chargement : " +
           io::load_project("island.quarrend", nullptr).error().to_string() + "\n",
       1},
      {{"quarrend", "--export", "island.quarrend", "map.png", "--as", "colormap"},
       "[cli] chargement de island.quarrend ...\n"
       "[cli] echec du chargement : " +
           io::load_project("island.quarrend", nullptr).error().to_string() + "\n",
       1},
      {{"quarrend", "--export", "island.quarrend", "h.png", "--as", "heightmap", "--normalize"},
       "[cli] chargement de island.quarrend ...\n"
       "[cli] echec du chargement : " +
           io::load_project("island.quarrend", nullptr).error().to_string() + "\n",
       1},
      // "--export" anywhere but argument 1 starts the windowed program.
      {{"quarrend", "--open", "island.quarrend", "--export"}, kNoDisplay, 1},
      {{"quarrend"}, kNoDisplay, 1},
      // "--open" as the last argument is a plain start.
      {{"quarrend", "--open"}, kNoDisplay, 1},
      // Flags of the headless command are taken by the windowed start too, and ignored.
      {{"quarrend", "--dry", "--version", "1.21"}, kNoDisplay, 1},
      // An argument the program does not take is named in a note and left out; the rest runs.
      {{"quarrend", "island.quarrend"},
       "quarrend: argument inconnu \"island.quarrend\" ignore (un projet s'ouvre avec --open <projet.quarrend>) ; "
       "quarrend --help donne l'usage\n" +
           kNoDisplay,
       1},
      {{"quarrend", "--opne", "a.quarrend", "--cave"},
       "quarrend: argument inconnu \"--opne\" ignore ; quarrend --help donne l'usage\n"
       "quarrend: argument inconnu \"a.quarrend\" ignore (un projet s'ouvre avec --open <projet.quarrend>) ; "
       "quarrend --help donne l'usage\n"
       "quarrend: argument inconnu \"--cave\" ignore ; quarrend --help donne l'usage\n" +
           kNoDisplay,
       1},
      {{"quarrend", "--export", "island.quarrend", "out", "extra", "--caves=true"},
       "quarrend: argument inconnu \"extra\" ignore ; quarrend --help donne l'usage\n"
       "quarrend: argument inconnu \"--caves=true\" ignore ; quarrend --help donne l'usage\n"
       "[cli] version cible : 1.20.1 -> 1.19 - 1.20.4\n"
       "[cli] post-process : caves vanilla=false minerais vanilla=false cactus=false grass patches=false "
       "flowers=false sugar cane=false animaux=false feature layers=false resource layers=false\n"
       "[cli] chargement de island.quarrend ...\n"
       "[cli] echec du chargement : " +
           io::load_project("island.quarrend", nullptr).error().to_string() + "\n",
       1},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    const int status = run(c.args, out, err);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(err.str(), c.err) << joined;
    EXPECT_EQ(status, c.status) << joined;
    EXPECT_EQ(out.str(), "") << joined;
  }
}

TEST(Cli, HelpPrintsBothUsagesOnStandardOutputAndEndsWithStatusZero) {
  // No window and no export, whatever else the line holds.
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  for (const Args& args : {Args{"quarrend", "--help"}, Args{"quarrend", "--export", "p.quarrend", "out", "--help"},
                           Args{"quarrend", "--bogus", "--help"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(run(args, out, err), 0) << args[1];
    EXPECT_EQ(out.str(), help_text());
    EXPECT_EQ(err.str(), "");
  }
  const std::string help = help_text();
  EXPECT_EQ(help.rfind("usage: quarrend [--open <projet.quarrend>]\n" + kUsage, 0), 0u) << help;
  // "--help" as a value or as the project path asks nothing.
  EXPECT_FALSE(asks_help({"quarrend", "--open", "--help"}));
  EXPECT_FALSE(asks_help({"quarrend", "--export", "--help", "out"}));
  EXPECT_TRUE(asks_help({"quarrend", "--open", "a.quarrend", "--help"}));
}

TEST(Cli, TheProgramPrintsItsHelpAndNamesAStrayPathItLeavesOut) {
  test::TempDir tmp;
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  test::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  EXPECT_EQ(test::run_process({test::program_path().string(), "--help"}, tmp / "help").value_or(-1), 0);
  EXPECT_EQ(test::read_file(tmp / "help"), help_text());
  EXPECT_EQ(test::read_file(tmp / "help.err"), "");
  // Without a display the windowed start then ends with status 1, as it does without the stray path.
  EXPECT_EQ(test::run_process({test::program_path().string(), "samples/sample.quarrend"}, tmp / "stray").value_or(-1), 1);
  EXPECT_EQ(test::read_file(tmp / "stray"), "");
  EXPECT_EQ(test::read_file(tmp / "stray.err").rfind("quarrend: argument inconnu \"samples/sample.quarrend\"", 0), 0u);
}

TEST(Cli, WindowedStartPreparesTheDataFolderAndSweepsOtherRunsScratchFiles) {
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", (tmp / "t").string());
  test::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "d").string());
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  std::filesystem::create_directories(tmp / "t");
  test::write_file(tmp / "t" / "quarrend_paging_999999999_0.scratch", "left behind");
  test::write_file(tmp / "t" / "unrelated.scratch", "kept");
  std::ostringstream err;
  EXPECT_EQ(run({"quarrend"}, err, err), 1);
  EXPECT_FALSE(std::filesystem::exists(tmp / "t" / "quarrend_paging_999999999_0.scratch"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "t" / "unrelated.scratch"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "d" / "Quarrend" / "translations"));
  // The headless branch leaves both to its commands.
  test::write_file(tmp / "t" / "quarrend_paging_999999999_1.scratch", "left behind");
  EXPECT_EQ(run({"quarrend", "--export"}, err, err), 1);
  EXPECT_TRUE(std::filesystem::exists(tmp / "t" / "quarrend_paging_999999999_1.scratch"));
}

HeadlessRequest parse_ok(const Args& args) {
  auto parsed = parse_headless(args);
  EXPECT_TRUE(std::holds_alternative<HeadlessRequest>(parsed));
  if (auto* r = std::get_if<HeadlessRequest>(&parsed)) return *r;
  return {};
}

TEST(Cli, DefaultsOfACompleteRequest) {
  const HeadlessRequest r = parse_ok({"quarrend", "--export", "island.quarrend", "out/MyWorld"});
  EXPECT_EQ(r.project, "island.quarrend");
  EXPECT_EQ(r.output, "out/MyWorld");
  EXPECT_EQ(r.kind, OutputKind::World);
  EXPECT_EQ(r.version, "1.20.1");
  EXPECT_EQ(r.steps, core::ExportSteps{});
  EXPECT_FALSE(r.every_feature_layer);
  EXPECT_FALSE(r.every_resource_layer);
  EXPECT_FALSE(r.dry_run);
  EXPECT_EQ(r.generator, Generator{Generator::Void{}});
  EXPECT_EQ(r.map, (MapImageOptions{0.0f, false, false, true}));
}

TEST(Cli, SwitchImplications) {
  // The pass switches as one comparable value: the steps and the two every-layer flags.
  struct Switches {
    core::ExportSteps steps;
    bool every_feature_layer = false;
    bool every_resource_layer = false;
    bool operator==(const Switches&) const = default;
  };
  struct Case {
    Args flags;
    Switches want;
  };
  const Switches none;
  Switches vanilla_features = none;
  core::ExportSteps& v = vanilla_features.steps;
  v.vanilla_caves = v.cactus = v.grass_patches = v.flowers = v.sugar_cane = v.animals = true;
  Switches all_features = vanilla_features;
  all_features.every_feature_layer = true;
  Switches all_resources = none;
  all_resources.steps.vanilla_ores = all_resources.every_resource_layer = true;
  Switches ores_only = none;
  ores_only.steps.vanilla_ores = true;
  Switches caves_flowers = none;
  caves_flowers.steps.vanilla_caves = caves_flowers.steps.flowers = true;
  Switches layers = none;
  layers.every_feature_layer = layers.every_resource_layer = true;
  Switches everything = all_features;
  everything.steps.vanilla_ores = everything.every_resource_layer = true;

  const Case cases[] = {
      {{}, none},
      {{"--vanilla-features"}, vanilla_features},
      {{"--vanilla-features", "--caves"}, vanilla_features},
      {{"--all-features"}, all_features},
      {{"--all-resources"}, all_resources},
      {{"--vanilla-resources"}, ores_only},
      {{"--ores"}, ores_only},
      {{"--caves", "--flowers"}, caves_flowers},
      {{"--layer-features", "--layer-resources"}, layers},
      {{"--all-features", "--all-resources"}, everything},
      {{"--CAVES", "--cave", "--caves=true"}, none},  // exact, whole-argument matches only
  };
  for (const Case& c : cases) {
    Args args = {"quarrend", "--export", "p.quarrend", "out"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const HeadlessRequest r = parse_ok(args);
    const Switches got{r.steps, r.every_feature_layer, r.every_resource_layer};
    EXPECT_EQ(got, c.want) << (c.flags.empty() ? "" : c.flags[0]);
  }
}

TEST(Cli, ValuedFlagsTakeTheNextArgumentUnchanged) {
  // The last argument has no value: the default applies.
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--version"}).version, "1.20.1");
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--version", "1.21"}).version, "1.21");
  // A value that looks like a flag is still the value, and the flag is still present.
  const HeadlessRequest r = parse_ok({"q", "--export", "p", "o", "--version", "--dry"});
  EXPECT_EQ(r.version, "--dry");
  EXPECT_TRUE(r.dry_run);
  // Only the first occurrence counts.
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--as", "heightmap", "--as", "png"}).kind, OutputKind::Heightmap);
  // Flag tests include the program path.
  EXPECT_TRUE(parse_ok({"--dry", "--export", "p", "o"}).dry_run);
  // Arguments 2 and 3 are the project and output whatever they hold.
  const HeadlessRequest odd = parse_ok({"q", "--export", "--as", "colormap"});
  EXPECT_EQ(odd.project, "--as");
  EXPECT_EQ(odd.output, "colormap");
  EXPECT_EQ(odd.kind, OutputKind::ColorMap);
}

TEST(Cli, GeneratorAndKindValues) {
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--generator", "void"}).generator, Generator{Generator::Void{}});
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--generator", "minecraft"}).generator,
            Generator{Generator::Vanilla{}});
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--generator", "ocean"}).generator,
            Generator{Generator::EndlessOcean{}});
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--as", "world"}).kind, OutputKind::World);
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--as", "colormap"}).kind, OutputKind::ColorMap);
  EXPECT_EQ(parse_ok({"q", "--export", "p", "o", "--as", "heightmap"}).kind, OutputKind::Heightmap);
  auto refused = parse_headless({"q", "--export", "p", "o", "--generator", "Vanilla"});
  ASSERT_TRUE(std::holds_alternative<Refusal>(refused));
  EXPECT_EQ(std::get<Refusal>(refused).status, 1);
}

TEST(Cli, ContourIntervalParsesDecimalNumbersElseZero) {
  struct Case {
    const char* text;
    float want;
  };
  for (const Case& c : {Case{"16", 16.0f}, Case{"2.5", 2.5f}, Case{"+4", 4.0f}, Case{"-3", -3.0f}, Case{"1e1", 10.0f},
                        Case{".5", 0.5f}, Case{"abc", 0.0f}, Case{"12px", 0.0f}, Case{"", 0.0f}, Case{" 5", 0.0f},
                        Case{"inf", 0.0f}, Case{"nan", 0.0f}, Case{"++1", 0.0f}, Case{"0x10", 0.0f}}) {
    const HeadlessRequest r = parse_ok({"q", "--export", "p", "o", "--as", "colormap", "--contours", c.text});
    EXPECT_EQ(r.map.contour_interval, c.want) << c.text;
  }
  const HeadlessRequest r = parse_ok({"q", "--export", "p", "o", "--textures", "--biomes"});
  EXPECT_TRUE(r.map.textures);
  EXPECT_TRUE(r.map.biomes);
  EXPECT_TRUE(r.map.annotations);
}

TEST(Cli, OpenTakesTheFirstOccurrenceThatHasAValue) {
  EXPECT_EQ(open_request({"quarrend", "--open", "a.quarrend"}), std::filesystem::path("a.quarrend"));
  EXPECT_EQ(open_request({"quarrend", "--open", "a.quarrend", "--open", "b.quarrend"}),
            std::filesystem::path("a.quarrend"));
  EXPECT_EQ(open_request({"quarrend", "--open"}), std::nullopt);
  EXPECT_EQ(open_request({"quarrend"}), std::nullopt);
}

TEST(Cli, DebugQuoting) {
  EXPECT_EQ(debug_quoted("png"), "\"png\"");
  EXPECT_EQ(debug_quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(debug_quoted(std::string("\t\r\n\0\x1b\x7f", 6)), "\"\\t\\r\\n\\0\\u{1b}\\u{7f}\"");
  EXPECT_EQ(debug_quoted("été"), "\"été\"");
}

}  // namespace
}  // namespace quarrend::app::cli

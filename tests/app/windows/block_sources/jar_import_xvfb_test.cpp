// Client jars and resource packs imported in the real window under a private X server: the Import
// menu and its entry are clicked with X pointer events, the picker is a zenity of our own first on
// PATH answering the archive, the status bar shows the import's progress and then its count, the
// source lands on top of the stack with its files inside its own folder, and the 3D view of the
// default project is drawn with the archive's blocks. The application built again on the same
// data folder keeps the source where it was. "jar_import_xvfb.png", "jar_import_again_xvfb.png"
// and "pack_import_xvfb.png" are kept beside the test binary for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "app/kit/widgets/widgets.hpp"
#include "core/color/lab.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/jar/test_archives.hpp"
#include "render/block_textures.hpp"
#include "support/temp_dir.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
namespace bs = io::block_sources;
namespace z = io::test_zip;
using Rgb = std::array<uint8_t, 3>;

// The grass top of the window's jar: a plain colour that the game's tint turns purple, a hue
// nothing in the default project's look has.
constexpr Rgb kGrassTop = {240, 40, 240};

// The test jar with that grass top, and a block whose only element is turned about its centre.
std::vector<z::Entry> window_jar() {
  std::vector<z::Entry> entries = z::test_jar();
  for (z::Entry& e : entries) {
    if (e.name != "assets/minecraft/textures/block/grass_block_top.png") continue;
    e.data = z::png(1, 1, kGrassTop[0], kGrassTop[1], kGrassTop[2]);
  }
  entries.push_back({"assets/mymod/blockstates/lantern.json", z::blockstate("mymod:block/lantern")});
  entries.push_back({"assets/mymod/models/block/lantern.json",
                     R"({"textures":{"all":"mymod:block/foo"},"elements":[{"from":[4,0,4],"to":[12,8,12],)"
                     R"("rotation":{"origin":[8,8,8],"axis":"y","angle":22.5},"faces":{"up":{"texture":"#all"}}}]})"});
  return entries;
}

// A zenity that writes its arguments to "args.txt" beside its folder and answers `answer`;
// its folder, to put first on PATH.
fs::path stub_zenity(const fs::path& dir, const fs::path& answer) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  test::write_file(bin / "zenity", "#!/bin/sh\nfor x in \"$@\"; do printf '%s\\n' \"$x\"; done > '" +
                                       (dir / "args.txt").string() + "'\nprintf '%s\\n' '" + answer.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  return bin;
}

std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).generic_string());
  }
  return out;
}

// How many pixels of the view are `colour` under some light: the same proportions of red, green
// and blue, whatever their brightness.
size_t lit_pixels_of(platform::FrameContext& frame, const widgets::NamedControl& view, Rgb colour) {
  const int x0 = static_cast<int>(view.min.x) + 2, y0 = static_cast<int>(view.min.y) + 2;
  const int w = static_cast<int>(view.max.x - view.min.x) - 4, h = static_cast<int>(view.max.y - view.min.y) - 4;
  if (w <= 0 || h <= 0) return 0;
  const std::vector<uint8_t> px = render::gpu::read_back_buffer(x0, y0, w, h, frame.window.framebuffer_height());
  const float sum = static_cast<float>(colour[0] + colour[1] + colour[2]);
  size_t n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    const float s = static_cast<float>(px[i] + px[i + 1] + px[i + 2]);
    if (s < 60.0f) continue;  // too dark to tell a hue
    bool near = true;
    for (int c = 0; c < 3; ++c) near = near && std::abs(px[i + c] / s - colour[c] / sum) < 0.06f;
    n += near;
  }
  return n;
}

// Every 16 × 16 material layer the renderer holds that is one colour throughout.
std::set<Rgb> plain_layers(QuarrendApp& app) {
  std::vector<uint8_t> layers;
  {
    std::lock_guard lock(app.renderer.shared->mutex);
    layers = app.renderer.shared->shared.block_texture_bytes.bytes;
  }
  std::set<Rgb> out;
  const size_t cell = render::block_textures::kCellBytes;
  for (size_t at = 0; at + cell <= layers.size(); at += cell) {
    bool plain = true;
    for (size_t i = at; i < at + cell && plain; i += 4) {
      plain = std::equal(layers.begin() + static_cast<std::ptrdiff_t>(i),
                         layers.begin() + static_cast<std::ptrdiff_t>(i + 3),
                         layers.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (plain) out.insert({layers[at], layers[at + 1], layers[at + 2]});
  }
  return out;
}

std::optional<std::array<double, 3>> colour_of(render::BlockProvider& provider, std::string_view id) {
  for (const auto& [block, lab] : provider.block_colors()) {
    if (block == id) return lab;
  }
  return std::nullopt;
}

std::array<double, 3> lab(uint8_t r, uint8_t g, uint8_t b) {
  const core::color::Lab l = core::color::srgb_to_lab(r, g, b);
  return {l.l, l.a, l.b};
}

// The real importers held until a frame has shown the import's progress (a small archive would
// otherwise be read between two frames), and the progress text that frame showed.
struct ProgressWatch {
  std::atomic<bool> seen{false};
  std::string label;

  static void wait_for(const std::atomic<bool>& flag) {
    for (int i = 0; i < 5000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void hold(BlockSourceImporters& importers) {
    importers.import_jar = [real = importers.import_jar, this](const fs::path& p, const std::string& id,
                                                               const std::vector<std::string>& ids, io::Progress& pr) {
      wait_for(seen);
      return real(p, id, ids, pr);
    };
    importers.import_pack = [real = importers.import_pack, this](const fs::path& p, const std::string& id,
                                                                 io::Progress& pr) {
      wait_for(seen);
      return real(p, id, pr);
    };
  }
  void every_frame(const QuarrendApp& app) {
    if (!app.jobs.source_import || app.status_progress_total == 0) return;
    label = app.status_progress_label;
    seen = true;
  }
};

// Queues the Import menu opened and its entry `entry` clicked, then the wait until the import has
// ended with a status line starting with `prefix`, which `status` takes.
void queue_menu_import(test::WindowSession& s, const std::string& entry, std::string prefix, std::string& status) {
  s.click_named(s.app().locale.get("menu.import").str());
  s.script.then([entry] { return widgets::find_named(entry).has_value(); });
  s.click_named(entry);
  s.script.then([&s, prefix, &status] {
    const QuarrendApp& app = s.app();
    if (app.jobs.source_import || app.status.rfind(prefix, 0) != 0) return false;
    status = app.status;
    return true;
  });
}

// The jar's grass top as the game tints it.
constexpr Rgb kJarGrassTop = {kGrassTop[0] * 145 / 255, kGrassTop[1] * 189 / 255, kGrassTop[2] * 89 / 255};

TEST(JarImportXvfb, ImportJarFromTheMenuLandsOnTopAndItsBlocksAreDrawn) {
  test::TempDir in;
  const fs::path jar = in / "test.jar";
  const Bytes zip = z::make_zip(window_jar());
  test::write_file(jar, std::string(zip.begin(), zip.end()));
  test::ScopedEnv path("PATH", stub_zenity(in.path(), jar).string() + ":/usr/bin:/bin");
  bs::set_stack({});

  test::WindowSession s;
  s.window.services->system_open_file = true;
  const fs::path dir = test::kept_output_dir();
  ProgressWatch watch;
  std::string loaded;
  std::set<std::string> files_before;
  std::optional<std::array<double, 3>> grass_before;
  size_t grass_pixels_before = 0, grass_pixels = 0, colours = 0;
  bool shot = false;
  bool sources_opened = false;

  const auto view_colours = [&] {
    const std::optional<widgets::NamedControl> view = widgets::find_named("view3d");
    return view ? test::colours_in(*s.frame, *view) : 0;
  };
  const auto ready = [&](int number) {
    QuarrendApp& app = s.app();
    if (number == 1) watch.hold(app.block_importers);
    if (number < 40 || !widgets::find_named(app.locale.get("menu.import").view()) || view_colours() < 64) return false;
    files_before = files_under(s.data.path());
    grass_before = colour_of(*app.block_provider, "minecraft:grass_block");
    grass_pixels_before = lit_pixels_of(*s.frame, *widgets::find_named("view3d"), kJarGrassTop);
    return true;
  };
  s.every_frame = [&] { watch.every_frame(s.app()); };
  const auto start = [&] {
    queue_menu_import(s, s.app().locale.get("menu.import_jar").str(), "JAR", loaded);
    // The import's completion opens the sources window over the 3D view: it is closed before the
    // view's pixels are counted.
    s.script.then([&] {
      sources_opened = s.app().dialogs.show_sources;
      s.app().dialogs.show_sources = false;
      return true;
    });
    s.script.wait(30);  // the provider reloads, the terrain's layers follow
    s.script.then([&] {
      colours = view_colours();
      return colours >= 64 && plain_layers(s.app()).contains(kJarGrassTop);
    });
    s.script.then([&] {
      grass_pixels = lit_pixels_of(*s.frame, *widgets::find_named("view3d"), kJarGrassTop);
      test::save_screenshot(*s.frame, dir / "jar_import_xvfb.png");
      shot = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run(test::textured_3d(), 1500, ready, start));
  ASSERT_TRUE(s.started) << "the window showed the Import menu and the 3D view";
  EXPECT_EQ(watch.label, "Importing test.jar");
  EXPECT_EQ(loaded, "JAR loaded: 16 blocks found");
  EXPECT_TRUE(sources_opened) << "the import's completion opens the sources window";
  ASSERT_TRUE(shot) << "the 3D view showed " << colours << " colours";
  const std::string args = test::read_file(in / "args.txt");
  EXPECT_NE(args.find("--file-selection"), std::string::npos) << args;
  EXPECT_NE(args.find("*.jar"), std::string::npos) << args;

  // On top, enabled, saved; the records, shapes and textures in the source's own folder.
  EXPECT_EQ(bs::stack(), (std::vector<core::SourceRef>{{"jar-test-jar", true}}));
  const fs::path source = s.data / "Quarrend" / "sources" / "jar-test-jar";
  EXPECT_NE(test::read_file(s.data / "Quarrend" / "options.json").find("jar-test-jar"), std::string::npos);
  for (const char* file : {"manifest.json", "minecraft.json", "mymod.json", "models/minecraft.json", "models/mymod.json",
                           "textures/minecraft/grass_block_top.png", "textures/mymod/foo.png"}) {
    EXPECT_TRUE(fs::exists(source / file)) << file;
  }
  EXPECT_NE(test::read_file(source / "models" / "mymod.json").find("22.5"), std::string::npos) << "the turned element";
  // Nothing of the jar outside its folder: every new file is the source's, and no texture that a
  // hostile reference names ("y", "z") exists anywhere.
  for (const std::string& f : files_under(s.data.path())) {
    if (files_before.contains(f)) continue;
    EXPECT_TRUE(f.rfind("Quarrend/sources/jar-test-jar/", 0) == 0 || f == "Quarrend/options.json") << f;
    EXPECT_EQ(f.find("y.png"), std::string::npos) << f;
    EXPECT_EQ(f.find("z.png"), std::string::npos) << f;
  }

  // The provider answers the jar's blocks above the built-in ones, colours included.
  ASSERT_TRUE(grass_before);
  EXPECT_NE(*grass_before, lab(90, 60, 40)) << "the built-in grass block is not the jar's dirt";
  EXPECT_LT(grass_pixels_before, 100u) << "the built-in look has none of the jar's grass";
  EXPECT_GT(grass_pixels, 1000u) << "the jar's tinted grass top, plainly coloured, covers the default project's grass";

  // Built again on the same data folder: the source keeps its place and flag, and its blocks are
  // drawn again.
  bs::set_stack({});
  s.started = false;
  std::vector<core::SourceRef> stack_again;
  std::optional<std::array<double, 3>> grass_again, stone_again;
  bool turned = false;
  size_t grass_pixels_again = 0;
  bool shot_again = false;
  const auto ready_again = [&](int number) { return number > 40 && view_colours() >= 64; };
  const auto start_again = [&] {
    s.script.then([&] {
      QuarrendApp& app = s.app();
      stack_again = bs::stack();
      grass_again = colour_of(*app.block_provider, "minecraft:grass_block");
      stone_again = colour_of(*app.block_provider, "minecraft:stone");
      turned = app.block_provider->shape_for("mymod:lantern") != nullptr;
      return plain_layers(app).contains(kJarGrassTop);
    });
    s.script.then([&] {
      grass_pixels_again = lit_pixels_of(*s.frame, *widgets::find_named("view3d"), kJarGrassTop);
      test::save_screenshot(*s.frame, dir / "jar_import_again_xvfb.png");
      shot_again = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run(test::textured_3d(), 1000, ready_again, start_again));
  EXPECT_TRUE(shot_again);
  EXPECT_EQ(stack_again, (std::vector<core::SourceRef>{{"jar-test-jar", true}}));
  EXPECT_EQ(grass_again, lab(90, 60, 40)) << "the jar's grass block, coloured by its dirt side";
  EXPECT_EQ(stone_again, lab(120, 120, 120));
  EXPECT_TRUE(turned) << "the turned element's shape";
  EXPECT_GT(grass_pixels_again, 1000u);
  bs::set_stack({});
}

TEST(JarImportXvfb, ImportTexturePackFromTheMenuRepaintsTheBuiltInStone) {
  constexpr Rgb kMagenta = {250, 0, 250};
  test::TempDir in;
  const fs::path pack = in / "Magenta.zip";
  const Bytes zip = z::make_zip({{"pack.mcmeta", R"({"pack":{"description":" Magenta stone "}})"},
                                 {"assets/minecraft/textures/block/stone.png", z::png(16, 16, 250, 0, 250)},
                                 {"assets/../textures/block/stone.png", z::png(16, 16, 0, 250, 0)}});
  test::write_file(pack, std::string(zip.begin(), zip.end()));
  test::ScopedEnv path("PATH", stub_zenity(in.path(), pack).string() + ":/usr/bin:/bin");
  bs::set_stack({});

  test::WindowSession s;
  s.window.services->system_open_file = true;
  ProgressWatch watch;
  std::string loaded;
  std::set<std::string> files_before;
  std::optional<render::block_textures::Cell> stone;
  size_t magenta_before = 0, magenta = 0;
  bool shot = false;
  const auto ready = [&](int number) {
    QuarrendApp& app = s.app();
    if (number == 1) watch.hold(app.block_importers);
    const std::optional<widgets::NamedControl> view = widgets::find_named("view3d");
    if (number < 40 || !widgets::find_named(app.locale.get("menu.import").view()) || !view ||
        test::colours_in(*s.frame, *view) < 64) {
      return false;
    }
    files_before = files_under(s.data.path());
    magenta_before = lit_pixels_of(*s.frame, *view, kMagenta);
    return true;
  };
  s.every_frame = [&] { watch.every_frame(s.app()); };
  const auto start = [&] {
    queue_menu_import(s, s.app().locale.get("menu.import_texture_pack").str(), "Texture pack", loaded);
    s.script.wait(30);
    s.script.then([&] { return plain_layers(s.app()).contains(kMagenta); });
    s.script.wait(5);  // the layers reach the GPU
    s.script.then([&] {
      stone = s.app().block_provider->cell_for_block("minecraft:stone");
      magenta = lit_pixels_of(*s.frame, *widgets::find_named("view3d"), kMagenta);
      test::save_screenshot(*s.frame, test::kept_output_dir() / "pack_import_xvfb.png");
      shot = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run(test::textured_3d(), 1500, ready, start));
  ASSERT_TRUE(s.started) << "the window showed the Import menu and the 3D view";
  EXPECT_EQ(watch.label, "Importing Magenta.zip");
  EXPECT_EQ(loaded, "Texture pack loaded: 1 textures imported");
  ASSERT_TRUE(shot);
  EXPECT_NE(test::read_file(in / "args.txt").find("*.zip"), std::string::npos);

  EXPECT_EQ(bs::stack(), (std::vector<core::SourceRef>{{"pack-magenta-zip", true}}));
  const fs::path source = s.data / "Quarrend" / "sources" / "pack-magenta-zip";
  EXPECT_EQ(bs::parse_manifest(test::read_file(source / "manifest.json")).value(),
            (bs::SourceManifest{bs::SourceKind::ResourcePack, "Magenta stone"}));
  // The entry that climbs out of "assets" wrote nothing: the only new files are the source's
  // manifest and its one texture (beside the options, saved with the new stack).
  std::set<std::string> added;
  for (const std::string& f : files_under(s.data.path())) {
    if (!files_before.contains(f) && f != "Quarrend/options.json") added.insert(f);
  }
  EXPECT_EQ(added, (std::set<std::string>{"Quarrend/sources/pack-magenta-zip/manifest.json",
                                          "Quarrend/sources/pack-magenta-zip/textures/minecraft/stone.png"}));
  ASSERT_TRUE(stone);
  EXPECT_EQ(std::vector<uint8_t>(stone->begin(), stone->begin() + 4), (std::vector<uint8_t>{250, 0, 250, 255}));
  EXPECT_GT(magenta, magenta_before + 1000) << "the default project's stone drawn with the pack's texture";
  bs::set_stack({});
}

// The sources window opened from the menu bar's button over an imported jar: unticking the jar's
// row by a click puts the built-in grass back in the 3D view, and the stack and the options keep
// the jar, disabled ("sources_window_xvfb.png" shows the window).
TEST(JarImportXvfb, UntickingASourceInTheSourcesWindowChangesThe3DView) {
  test::TempDir in;
  const fs::path jar = in / "test.jar";
  const Bytes zip = z::make_zip(window_jar());
  test::write_file(jar, std::string(zip.begin(), zip.end()));
  bs::set_stack({});

  test::WindowSession s;
  size_t grass_before = 0, grass_after = 0;
  bool unticked = false;
  std::vector<core::SourceRef> saved_sources;
  const auto grass = [&] {
    const std::optional<widgets::NamedControl> view = widgets::find_named("view3d");
    return view ? lit_pixels_of(*s.frame, *view, kJarGrassTop) : 0;
  };
  const auto ready = [&](int number) {
    QuarrendApp& app = s.app();
    if (number == 1) {
      // The jar imported as its job would, then put on the stack, enabled.
      Result<std::vector<std::string>> ids = io::jar::extract_block_ids(jar);
      io::Progress progress;
      if (!ids || !io::jar::import_jar_blocks(jar, "jar-test-jar", *ids, progress)) return false;
      bs::upsert_source("jar-test-jar", {bs::SourceKind::Jar, "test"});
      app.refresh_block_appearance({{"jar-test-jar", true}});
    }
    if (number < 40 || !widgets::find_named(app.locale.get("menu.mods_and_texturepack").view())) return false;
    grass_before = grass();
    return grass_before > 200;
  };
  const auto start = [&] {
    s.click_named(s.app().locale.get("menu.mods_and_texturepack").str());
    s.script.then([&] { return s.app().dialogs.show_sources && widgets::find_named("source_enabled").has_value(); });
    s.script.wait(3);
    s.script.then([&] {
      test::save_screenshot(*s.frame, test::kept_output_dir() / "sources_window_xvfb.png");
      return true;
    });
    s.click_named("source_enabled");
    s.script.then([&] {
      unticked = bs::stack() == std::vector<core::SourceRef>{{"jar-test-jar", false}};
      return unticked;
    });
    s.script.wait(30);  // the provider reloads, the terrain's layers follow
    s.script.then([&] {
      grass_after = grass();
      return grass_after * 10 < grass_before;
    });
    s.script.then([&] {
      // Read while the application lives: it goes with the window's loop.
      saved_sources = s.app().options.texture_sources;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run(test::textured_3d(), 1500, ready, start));
  ASSERT_TRUE(s.started) << "the 3D view showed the jar's grass";
  EXPECT_TRUE(unticked) << "the click disabled the jar";
  EXPECT_TRUE(s.script.done()) << "the 3D view kept " << grass_after << " of " << grass_before << " grass pixels";
  EXPECT_EQ(saved_sources, (std::vector<core::SourceRef>{{"jar-test-jar", false}}));
  bs::set_stack({});
}

}  // namespace
}  // namespace quarrend::app

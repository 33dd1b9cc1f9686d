#include "app/quarrend_app.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "app/map_tools/tools/state.hpp"
#include "io/image/png.hpp"
#include "core/platform/crash_handler.hpp"
#include "io/project_file/project_save.hpp"
#include "render/gpu/gpu_error.hpp"
#include "scripting/script_engine.hpp"
#include "support/app_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(QuarrendApp, FirstStartRunsTheStepsInOrderAndOpensTheDefaultProject) {
  test::AppFixture f;
  std::vector<int> steps(29);
  std::iota(steps.begin(), steps.end(), 1);
  EXPECT_EQ(f.make_trace, steps);
  const QuarrendApp& app = *f.app;
  EXPECT_EQ(app.project->width, 1024u);
  EXPECT_EQ(app.project->depth, 1024u);
  EXPECT_EQ(app.project->min_height, -64);
  EXPECT_EQ(app.project->max_height, 320);
  EXPECT_EQ(app.tools.tool, app::Tool::Hand);
  // The script engine exists from creation on and checks sources.
  ASSERT_TRUE(app.script_engine);
  EXPECT_FALSE(app.script_engine->validate("fn apply(map, p) {}"));
  ASSERT_FALSE(app.tools.brush_groups.empty());
  EXPECT_EQ(app.tools.brush_groups[0].name, "Built-in");
  EXPECT_EQ(app.tools.brush_groups[0].brushes.size(), 6u);
  EXPECT_EQ(app.tools.brush_group_index, 0u);
  EXPECT_EQ(app.tools.brush_index, 1u);
  EXPECT_EQ(app.tools.active_layer, ActiveLayer(active::Material{0}));
  EXPECT_TRUE(app.layers_panel.layer_selection.empty());
  const render::LayerDisplayState& shown = app.layers_panel.layer_display;
  EXPECT_FALSE(shown.biomes.visible) << "the biome overlay starts hidden";
  EXPECT_TRUE(shown.materials.visible && shown.liquids_visible && shown.water_eye && shown.lava_eye);
  for (const render::LayerGroupState& kind : shown.kinds) EXPECT_TRUE(kind.visible);
  const render::LayerVisibility drawn = render::layer_visibility(shown);
  ASSERT_FALSE(app.project->biome_defs.empty());
  for (size_t i = 0; i < app.project->biome_defs.size(); ++i) {
    EXPECT_FALSE(render::LayerVisibility::drawn(drawn.show_biomes, drawn.biomes, i)) << i;
  }
  EXPECT_TRUE(render::LayerVisibility::drawn(drawn.show_materials, drawn.materials, 0));
  EXPECT_EQ(app.status, "Ready");
  EXPECT_EQ(count_of(test::read_file(f.data_folder() / "app.log"), "Ready"), 1u);
  EXPECT_TRUE(app.splash.show);
  const float sea = app.project->water_level;
  EXPECT_FLOAT_EQ(app.orbit_camera.distance, 1433.6f);
  EXPECT_FLOAT_EQ(app.orbit_camera.yaw, 0.7853982f);
  EXPECT_FLOAT_EQ(app.orbit_camera.pitch, 0.6f);
  EXPECT_EQ(app.orbit_camera.target, (std::array<float, 3>{512.0f, sea, 512.0f}));
  EXPECT_FLOAT_EQ(app.fp_camera.position[0], 512.5f);
  EXPECT_FLOAT_EQ(app.fp_camera.position[2], 512.5f);
  EXPECT_GE(app.fp_camera.position[1], sea + 1.62f - 0.001f);
  EXPECT_TRUE(app.dock_area.fov_request);
  EXPECT_EQ(f.host.themes, (std::vector<std::string>{"dark"}));
  ASSERT_TRUE(app.dock_area.dock.has_value());
  size_t scripts = 0;
  for (const auto& node : app.dock_area.dock->tree(0)->nodes) {
    if (const dock::Leaf* leaf = dock::as_leaf(node)) scripts += std::count(leaf->tabs.begin(), leaf->tabs.end(), Tab::Scripts);
  }
  EXPECT_EQ(scripts, 1u);
  f.frame();
  f.frame();
  EXPECT_EQ(f.host.maximizes, 1);
}

TEST(QuarrendApp, TheStartUpMapIsNamedInTheChosenLanguage) {
  for (const auto& [lang, name] : {std::pair{"de", "Unbenanntes Gelände"}, std::pair{"es", "Terreno sin título"}}) {
    test::AppFixture f({"quarrend"}, std::nullopt, [lang = std::string(lang)] {
      const std::filesystem::path dir = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Quarrend";
      std::filesystem::create_directories(dir);
      Options o;
      o.locale = lang;
      test::write_file(dir / "options.json", o.to_json_text());
    });
    EXPECT_EQ(f.app->locale.lang, lang);
    EXPECT_EQ(f.app->project->name, name) << lang;
  }
}

TEST(QuarrendApp, TheImportPickersAreTitledByTheirCommand) {
  struct Case {
    const char* title;
    std::function<void(QuarrendApp&)> open;
  };
  const Case cases[] = {
      {"Import Heightmap", [](QuarrendApp& a) { a.pick_heightmap_png(); }},
      {"Import Schematics", [](QuarrendApp& a) { a.import_schematics_to_library(); }},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    c.open(*f.app);
    ASSERT_EQ(f.services->open_titles.size(), 1u) << c.title;
    EXPECT_EQ(f.services->open_titles[0], c.title);
  }
}

TEST(QuarrendApp, WithARenderStateTheDevicesErrorsReachTheStatusLine) {
  render::gpu_error::reset_for_tests();
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  {
    test::AppFixture f({"quarrend"}, render::render_state_of(*device));
    EXPECT_TRUE(f.app->has_render_state);
    ASSERT_TRUE(f.app->render_state.has_value());
    EXPECT_EQ(f.app->render_state->target_format, render::gpu::TextureFormat::Rgba8Unorm);
    f.frame();
    EXPECT_FALSE(render::gpu_error::RAISED.load());
    (void)device->create_buffer({"refused", 16, 0, false});  // no usage: a validation error, uncaught
    EXPECT_TRUE(render::gpu_error::RAISED.load());
    f.frame();
    EXPECT_EQ(f.app->status, f.app->locale.get("status.gpu_error").str());
    EXPECT_EQ(render::gpu_error::take_unreported(), std::nullopt);
  }
  core::crash::set_reason_suffix_hook(nullptr);
  render::gpu_error::reset_for_tests();
}

TEST(QuarrendApp, TheFirstFrameWalksTheTerrainForTheDevicesKindOfRasterizer) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const bool software = device->adapter_info().device_type == render::gpu::DeviceType::Cpu;
  test::AppFixture f({"quarrend"}, render::render_state_of(*device));
  // Known before any frame: the GPU side says so only at its first paint, after the first frame's
  // patch walk, which a software rasterizer would otherwise pay for at four times the triangles.
  std::lock_guard lock(f.app->renderer.shared->mutex);
  EXPECT_EQ(f.app->renderer.shared->shared.software_raster, software);
}

TEST(QuarrendApp, WithoutARenderStateNoGpuHandlersAreInstalled) {
  test::AppFixture f;
  EXPECT_FALSE(f.app->has_render_state);
  EXPECT_FALSE(f.app->render_state.has_value());
}

TEST(QuarrendApp, OpenArgumentLoadsThatProjectWithoutTheStartScreen) {
  test::TempDir dir;
  const auto path = dir / "island.quarrend";
  auto small = core::TerrainProject::new_flat(64, 32);
  ASSERT_TRUE(small);
  ASSERT_TRUE(io::save_project_atomic_with_progress(path, *small, nullptr, std::nullopt));
  test::AppFixture f({"quarrend", "--open", path.string()});
  EXPECT_FALSE(f.app->splash.show);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.load.has_value(); }));
  EXPECT_EQ(f.app->project->width, 64u);
  EXPECT_EQ(f.app->project->depth, 32u);
  EXPECT_EQ(f.app->project_path, path);
  EXPECT_TRUE(std::filesystem::exists(dir / "island.quarrend.lock"));
}

TEST(QuarrendApp, OpenWithoutPathOrWithAMissingFileStillStarts) {
  {
    test::AppFixture f({"quarrend", "--open"});
    EXPECT_TRUE(f.app->splash.show);
    EXPECT_FALSE(f.app->jobs.load.has_value());
  }
  test::AppFixture f({"quarrend", "--open", "/nonexistent/x.quarrend"});
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.load.has_value(); }));
  EXPECT_EQ(f.app->status.rfind("Load failed: ", 0), 0u) << f.app->status;
  EXPECT_EQ(f.app->project->width, 1024u);
}

TEST(QuarrendApp, SyncingNodeInputsSharesTheSelectionAndConstraintSets) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  const auto cells = [](std::initializer_list<uint32_t> list) {
    return std::make_shared<const core::SelectionMask>(core::SelectionMask::from_indices(128, 128, list));
  };
  struct Case {
    const char* name;
    core::brush::SelectionCells mask;
    bool slot_present;
  };
  const auto picked = cells({3, 7});
  const Case cases[] = {
      {"no selection", nullptr, false},
      {"emptied selection", cells({}), false},
      {"two cells", picked, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stale values from an earlier run are replaced, never kept.
    app.node_graph.selection = cells({99});
    app.node_graph.script_results = std::make_shared<const core::ScriptResults>();
    app.node_graph.images = std::make_shared<const std::unordered_map<std::string, core::LoadedImage>>();
    app.selection.mask = c.mask;
    app.sync_node_graph_inputs();
    EXPECT_EQ(app.node_graph.selection != nullptr, c.slot_present);
    if (c.slot_present) {
      EXPECT_EQ(app.node_graph.selection, c.mask);
    }
    EXPECT_EQ(app.selection_has_cells(), c.slot_present);
    EXPECT_EQ(app.node_graph.constraint_presets, app.constraint_presets);
    // The application's own script results, always present; the stale table is gone.
    ASSERT_TRUE(app.node_graph.script_results);
    EXPECT_EQ(app.node_graph.script_results, app.script_results);
    EXPECT_FALSE(app.node_graph.images);
    EXPECT_FALSE(app.node_graph.block_colors);
  }
  // The constraint sets slot is always present, empty when the application holds none.
  app.constraint_presets = nullptr;
  app.sync_node_graph_inputs();
  ASSERT_TRUE(app.node_graph.constraint_presets);
  EXPECT_TRUE(app.node_graph.constraint_presets->empty());
}

TEST(QuarrendApp, CanCopyProjectAgainstTheMemoryFigures) {
  struct Case {
    std::optional<uint64_t> available;
    uint64_t side;
    bool fits;
  };
  const Case cases[] = {
      {4000000000, 16384, true},
      {4000000000, 20000, false},
      {std::nullopt, 20000, true},
      {4000000000, uint64_t{1} << 32, false},  // width × length × 9 overflows
  };
  test::AppFixture f;
  const uint64_t w = f.app->project->width, d = f.app->project->depth;
  for (const Case& c : cases) {
    f.app->message.reset();
    f.services->ram = c.available ? std::optional(core::planes::MemFigures{8000000000, *c.available}) : std::nullopt;
    // Only the size is read: the planes stay those of the default project.
    f.app->project->width = c.side;
    f.app->project->depth = c.side;
    EXPECT_EQ(f.app->can_copy_project(), c.fits) << c.side;
    EXPECT_EQ(f.app->message.has_value(), !c.fits) << c.side;
    if (!c.fits) {
      EXPECT_EQ(f.app->message->title, "Not enough memory");
    }
  }
  f.app->project->width = w;
  f.app->project->depth = d;
}

TEST(QuarrendApp, ProjectIsChangedInPlaceOnlyWhileSole) {
  test::AppFixture f;
  EXPECT_NE(f.app->project_mut(), nullptr);
  SharedProject held = f.app->project;
  EXPECT_EQ(f.app->project_mut(), nullptr);
  held.reset();
  EXPECT_NE(f.app->project_mut(), nullptr);
}

TEST(QuarrendApp, EveryStatusMessageIsLoggedOnce) {
  test::AppFixture f;
  f.app->set_status("Same text");
  f.app->set_status("Same text");
  EXPECT_EQ(count_of(test::read_file(f.data_folder() / "app.log"), "Same text"), 2u);
  EXPECT_EQ(f.app->status, "Same text");
}

TEST(QuarrendApp, SavedOverlaysComeBackWithTheirExactPixelsAndUnreadableOnesAreSkipped) {
  test::AppFixture f;
  core::image::Rgba8Image picture{2, 1, {10, 20, 30, 255, 200, 201, 202, 7}};
  ASSERT_TRUE(io::image::write_png_rgba8(f.data.path() / "map.png", picture));
  test::write_file(f.data.path() / "broken.png", "\x89PNG not really");
  f.app->options.image_overlays = {
      SavedOverlay{(f.data.path() / "missing.png").string(), 1, 1, 1, 1, 0, 0, true},
      SavedOverlay{(f.data.path() / "broken.png").string(), 1, 1, 1, 1, 0, 0, true},
      SavedOverlay{(f.data.path() / "map.png").string(), 100.5f, 200.0f, 64.0f, 32.0f, 0.25f, 0.5f, false},
  };
  f.app->options.save();
  auto app = QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt, nullptr});
  ASSERT_EQ(app->tools.overlays.size(), 1u);
  const ImageOverlay& o = app->tools.overlays[0];
  EXPECT_EQ(o.name, "map.png");
  EXPECT_EQ(o.image, picture) << "8-bit values and alpha kept exactly";
  EXPECT_EQ(o.source, f.data.path() / "map.png");
  EXPECT_EQ(std::tie(o.placement.cx, o.placement.cz, o.placement.sx, o.placement.sz, o.placement.rot,
                     o.placement.transparency, o.placement.visible),
            std::make_tuple(100.5f, 200.0f, 64.0f, 32.0f, 0.25f, 0.5f, false));
}

}  // namespace
}  // namespace quarrend::app

// The model import end to end on a surfaceless GPU with real files: a red GLB cube imported at
// resolution 8 into a library sub-folder becomes a blueprint of red wool with a rendered
// thumbnail, and both panes draw.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/windows/model_import/model.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/image/image.hpp"
#include "io/image/decode.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/load_any.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/app_fixture.hpp"
#include "support/coloured_glb.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::model_import {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ModelImportGpu, AColouredGlbImportedAt8IntoASubFolderIsRedWoolWithARenderedThumbnail) {
  Result<render::gpu::Device> device = test::open_test_device();
  ASSERT_TRUE(device) << device.error().to_string();
  render::gpu_error::reset_for_tests();
  {
    test::AppFixture f({"quarrend"}, render::render_state_of(*device));
    f.app->splash.show = false;
    test::TempDir files;
    const fs::path glb = files / "crate.glb";
    const Bytes bytes = test::coloured_cube_glb({0.8f, 0.1f, 0.1f, 1.0f});
    test::write_file(glb, std::string(bytes.begin(), bytes.end()));
    const fs::path sub = f.data_folder() / "schematics" / "props";
    fs::create_directories(sub);
    f.frame();
    f.app->open_library(std::nullopt);
    f.app->library_navigate("props");
    f.services->open_answer = glb;
    f.app->open_model_import();
    ASSERT_TRUE(f.app->model_import);
    EXPECT_TRUE(f.app->model_import->has_colors);
    EXPECT_EQ(f.app->model_import->resolution, 8u);
    EXPECT_GT(f.app->previews.mesh->index_count(), 0u) << "the mesh was handed to the source pane";
    f.host.fake_clock().advance(200ms);
    f.frame();
    ASSERT_TRUE(f.app->model_import->preview) << f.app->model_import->error.value_or("");
    f.frame();
    EXPECT_GT(f.app->previews.objects[2]->preview().drawn_instances(), 0u) << "the voxelized pane drew";

    const auto button = widgets::find_named("Import into library");
    ASSERT_TRUE(button);
    f.gui.io().MousePos = ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
    f.frame();
    f.gui.io().MouseDown[0] = true;
    f.frame();
    f.gui.io().MouseDown[0] = false;
    f.frame();
    EXPECT_FALSE(f.app->model_import);
    EXPECT_EQ(f.app->status, "1 schematic(s) added to the library");
    const fs::path written = sub / "crate.bp";
    ASSERT_TRUE(fs::exists(written));
    const Result<core::Schematic> loaded = io::schems::load_schematic_any(written);
    ASSERT_THAT(loaded, test::IsOk());
    EXPECT_EQ(loaded->size, (std::array<uint16_t, 3>{8, 8, 8}));
    size_t red = 0, other = 0;
    for (const uint16_t b : loaded->blocks) {
      if (!loaded->is_solid_index(b)) continue;
      (loaded->palette[b] == "minecraft:red_wool" ? red : other) += 1;
    }
    EXPECT_GT(red, 0u);
    EXPECT_EQ(other, 0u);
    const std::string file = test::read_file(written);
    const std::optional<Bytes> png = io::schems::read_thumbnail_bytes(ByteSpan(
        reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    ASSERT_TRUE(png);
    const Result<core::image::Rgba8Image> picture = io::image::decode_rgba8(*png);
    ASSERT_THAT(picture, test::IsOk());
    EXPECT_GT(picture->width, 0u);
    const fs::path rel = f.app->schematic_library.dir;
    EXPECT_EQ(rel, fs::path("props"));
    ASSERT_TRUE(f.app->schematic_library.selected);
    EXPECT_EQ(f.app->schematic_library.entries[*f.app->schematic_library.selected].path.filename(), "crate.bp");
  }
  render::gpu_error::reset_for_tests();
}

}  // namespace
}  // namespace quarrend::app::model_import

// The model and picture import window in the real window under a private X server, driven by X
// pointer events: a GLB chosen through "Import 3D models" in the Import menu (a zenity of our own
// first on PATH answers it), a drag over the voxelized pane that turns both panes, and "Import into
// library" selecting the new entry in the library window; the same for a picture through the
// library's "Import image…". Screenshots kept beside the test binary for a person to look at:
// "model_import_xvfb.png", "model_import_library_xvfb.png", "image_import_xvfb.png" and
// "image_import_library_xvfb.png".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/quarrend_app.hpp"
#include "app/windows/schematic_library/thumbnails.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "render/gpu/context.hpp"
#include "support/coloured_glb.hpp"
#include "support/temp_dir.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

fs::path stub_zenity(const fs::path& dir, const fs::path& answer) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  test::write_file(bin / "zenity", "#!/bin/sh\nprintf '%s\\n' '" + answer.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  return bin;
}

// The framebuffer's pixels inside a named control, inset by two points.
std::vector<uint8_t> pixels_of(test::WindowSession& s, std::string_view name) {
  const auto c = widgets::find_named(name);
  if (!c) return {};
  const int x0 = static_cast<int>(c->min.x) + 2, y0 = static_cast<int>(c->min.y) + 2;
  const int w = static_cast<int>(c->max.x - c->min.x) - 4, h = static_cast<int>(c->max.y - c->min.y) - 4;
  if (w <= 0 || h <= 0) return {};
  return render::gpu::read_back_buffer(x0, y0, w, h, s.frame->window.framebuffer_height());
}

ImVec2 centre_of(std::string_view name) {
  const auto c = widgets::find_named(name);
  return c ? ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f) : ImVec2(-1, -1);
}

struct Outcome {
  bool window_shot = false, library_shot = false;
  size_t source_colours = 0, voxel_colours = 0;
  bool source_turned = false, voxels_turned = false;
  std::string status;
  std::string selected;
};

// Queues: the window waited for with its preview drawn, its screenshot, a drag over the voxelized
// pane (when `drag`), the import clicked, the library's screenshot.
void queue_import(test::WindowSession& s, Outcome& out, const std::string& window_shot, const std::string& library_shot,
                  bool drag) {
  auto before_source = std::make_shared<std::vector<uint8_t>>();
  auto before_voxels = std::make_shared<std::vector<uint8_t>>();
  s.script.then([&s, &out, window_shot, before_source, before_voxels] {
    const QuarrendApp& a = s.app();
    if (!a.model_import || !a.model_import->preview) return false;
    const auto source = widgets::find_named("model_import_source");
    const auto voxels = widgets::find_named("model_import_voxels");
    if (!source || !voxels) return false;
    out.source_colours = test::colours_in(*s.frame, *source);
    out.voxel_colours = test::colours_in(*s.frame, *voxels);
    if (out.voxel_colours < 8) return false;  // the preview is drawn
    *before_source = pixels_of(s, "model_import_source");
    *before_voxels = pixels_of(s, "model_import_voxels");
    test::save_screenshot(*s.frame, test::kept_output_dir() / window_shot);
    out.window_shot = true;
    return true;
  });
  if (drag) {
    // A press on the voxelized pane's centre (read when the step runs), six moves, the release.
    auto from = std::make_shared<ImVec2>();
    const ImVec2 step(12, 4);
    s.script.then([&s, from] {
      *from = centre_of("model_import_voxels");
      if (from->x < 0) return false;
      test::move_pointer(s.w(), from->x, from->y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&s, from] {
      test::send_button(s.w(), true, from->x, from->y);
      return true;
    });
    for (int k = 1; k <= 6; ++k) {
      s.script.then([&s, from, step, k] {
        test::move_pointer(s.w(), from->x + step.x * static_cast<float>(k), from->y + step.y * static_cast<float>(k));
        return true;
      });
    }
    s.script.then([&s, from, step] {
      test::send_button(s.w(), false, from->x + step.x * 6, from->y + step.y * 6);
      return true;
    });
    s.script.wait(6);
    s.script.then([&s, &out, before_source, before_voxels] {
      out.source_turned = pixels_of(s, "model_import_source") != *before_source;
      out.voxels_turned = pixels_of(s, "model_import_voxels") != *before_voxels;
      return true;
    });
  }
  s.click_named(s.app().locale.get("model_import.import").str());
  s.script.then([&s, &out] {
    const QuarrendApp& a = s.app();
    if (a.model_import || a.status.empty()) return false;
    out.status = a.status;
    const auto& lib = a.schematic_library;
    if (lib.selected && *lib.selected < lib.entries.size()) out.selected = lib.entries[*lib.selected].path.filename();
    return true;
  });
  s.script.wait(6);
  s.script.then([&s, &out, library_shot] {
    test::save_screenshot(*s.frame, test::kept_output_dir() / library_shot);
    out.library_shot = true;
    s.close();
    return true;
  });
}

TEST(ModelImportXvfb, AGlbFromTheImportMenuTurnsBothPanesAndLandsSelectedInTheLibrary) {
  test::TempDir files;
  const fs::path glb = files / "crate.glb";
  const Bytes bytes = test::coloured_cube_glb({0.1f, 0.3f, 0.9f, 1.0f});
  test::write_file(glb, std::string(bytes.begin(), bytes.end()));
  test::ScopedEnv path("PATH", stub_zenity(files.path(), glb).string() + ":/usr/bin:/bin");

  test::WindowSession s;
  s.window.services->system_open_file = true;
  Outcome out;
  float yaw_before = 0.0f, yaw_after = 0.0f;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    // The 2D view draws far faster than the 3D one on the software rasterizer.
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (number < 5 || a.project_mut() == nullptr) return false;
    if (!a.schematic_library.open) a.open_library(std::nullopt);
    return widgets::find_named(a.locale.get("menu.import").str()).has_value() && number > 10;
  };
  const auto start = [&] {
    const std::string entry = s.app().locale.get("menu.import_models").str();
    s.click_named(s.app().locale.get("menu.import").str());
    s.script.then([entry] { return widgets::find_named(entry).has_value(); });
    s.click_named(entry);
    s.script.then([&] {
      if (!s.app().model_import) return false;
      yaw_before = s.app().model_import->yaw;
      return true;
    });
    queue_import(s, out, "model_import_xvfb.png", "model_import_library_xvfb.png", true);
  };
  s.every_frame = [&] {
    if (s.app().model_import) yaw_after = s.app().model_import->yaw;
  };
  ASSERT_TRUE(s.run({}, 1500, ready, start));
  ASSERT_TRUE(s.started);
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(out.window_shot);
  EXPECT_GT(out.source_colours, 8u) << "the source pane shows the mesh";
  EXPECT_GT(out.voxel_colours, 8u) << "the voxelized pane shows the blocks";
  EXPECT_GT(yaw_after - yaw_before, 0.5f) << "the drag turned the orbit";
  EXPECT_TRUE(out.source_turned) << "the source pane turned with the drag";
  EXPECT_TRUE(out.voxels_turned) << "the voxelized pane turned";
  EXPECT_EQ(out.status, "1 schematic(s) added to the library");
  EXPECT_EQ(out.selected, "crate.bp");
  EXPECT_TRUE(out.library_shot);
}

TEST(ModelImportXvfb, APictureFromTheLibrarysImportImageLandsSelectedThere) {
  test::TempDir files;
  const fs::path picture = files / "flag.png";
  std::vector<uint8_t> rgba(48 * 32 * 4);
  for (size_t i = 0; i < 48 * 32; ++i) {
    const size_t x = i % 48;
    rgba[i * 4] = x < 16 ? 30 : x < 32 ? 240 : 220;
    rgba[i * 4 + 1] = x < 16 ? 60 : x < 32 ? 240 : 30;
    rgba[i * 4 + 2] = x < 16 ? 200 : x < 32 ? 240 : 40;
    rgba[i * 4 + 3] = 255;
  }
  const std::optional<Bytes> png = schematic_library::encode_rgba_png(48, 32, rgba);
  ASSERT_TRUE(png);
  test::write_file(picture, std::string(png->begin(), png->end()));
  test::ScopedEnv path("PATH", stub_zenity(files.path(), picture).string() + ":/usr/bin:/bin");

  test::WindowSession s;
  s.window.services->system_open_file = true;
  Outcome out;
  const std::string button = "Import image…";
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    // The 2D view draws far faster than the 3D one on the software rasterizer.
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (number < 5 || a.project_mut() == nullptr) return false;
    if (!a.schematic_library.open) a.open_library(std::nullopt);
    return widgets::find_named(button).has_value() && number > 10;
  };
  const auto start = [&] {
    s.click_named(button);
    queue_import(s, out, "image_import_xvfb.png", "image_import_library_xvfb.png", false);
  };
  ASSERT_TRUE(s.run({}, 1500, ready, start));
  ASSERT_TRUE(s.started);
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(out.window_shot);
  EXPECT_GT(out.source_colours, 2u) << "the source pane shows the picture";
  EXPECT_GT(out.voxel_colours, 8u) << "the voxelized pane shows the blocks";
  EXPECT_EQ(out.status, "1 schematic(s) added to the library");
  EXPECT_EQ(out.selected, "flag.bp");
  EXPECT_TRUE(out.library_shot);
}

}  // namespace
}  // namespace quarrend::app

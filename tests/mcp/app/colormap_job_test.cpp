// The colour map of a big map as the agent's job: drawn and written on a worker from a share of
// the map (edits and a second export wait meanwhile, job_status lists it), answered at its end with
// the reply the call gives, the file byte for byte what drawing the map in the call writes, a write
// that fails reported as a failure, and the map left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/project/terrain_project.hpp"
#include "io/image/encode.hpp"
#include "render/terrain/project_map.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"
#include "support/project_compare.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {
namespace colormap_job {

namespace fs = std::filesystem;
using core::json::Value;

// 8704 × 24 cells: 17 tiles of 512 in a row, one more than the call draws itself.
constexpr uint64_t kWidth = 8704;
constexpr uint64_t kDepth = 24;

void uneven(core::TerrainProject& p) {
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, 60.0f + static_cast<float>((i * 7) % 23));
    p.set_surface_at(i, static_cast<uint8_t>((i / 5) % 3));
  }
}

Value export_args(const fs::path& path, const char* mode, double contours) {
  core::json::Object a;
  a.insert("path", Value(path.string()));
  a.insert("mode", Value(mode));
  a.insert("contours", Value(contours));
  return Value(std::move(a));
}

// What the call wrote before the job: the whole map drawn on a device of its own and encoded whole.
std::string drawn_in_call(const core::TerrainProject& p, const char* mode, double contours, const fs::path& path) {
  render::ProjectMapOptions options;
  options.contour_step = static_cast<float>(contours);
  options.textures = std::string(mode) == "textures";
  options.biomes = std::string(mode) == "biomes";
  Result<core::image::Rgb8Image> image = render::render_project_map(p, options);
  if (!image) return "<render: " + image.error().to_string() + ">";
  if (Status written = io::image::write_rgb8(path, image->width, image->height, ByteSpan(image->pixels)); !written) {
    return "<write: " + written.error().to_string() + ">";
  }
  return test::read_file(path);
}

TEST(ColormapJob, ABigMapIsDrawnOnAWorkerAndGivesTheCallsReplyAndFile) {
  struct Case {
    const char* file;
    const char* mode;
    double contours;
  };
  const Case cases[] = {{"plain.png", "colormap", 0.0}, {"biomes.png", "biomes", 0.0}, {"lines.jpg", "colormap", 5.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::DoorFixture f(kWidth, kDepth);
    uneven(*f.ctx.project_mut());
    test::TempDir out;
    const fs::path path = out / c.file;
    const core::TerrainProject* map = f.ctx.project.get();
    const uint64_t revision = f.ctx.project_revision;

    const McpOutcome started = f.call("export_colormap", export_args(path, c.mode, c.contours));
    const auto* deferred = std::get_if<McpDeferred>(&started);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->kind, McpJob::ColormapExport);
    EXPECT_EQ(static_cast<int>(McpJob::ColormapExport), 14);
    EXPECT_EQ(f.ctx.project_mut(), nullptr) << "the worker holds a share: the map cannot change under it";
    const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
    EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));
    EXPECT_EQ(test::reply_error(f.run("export_colormap", export_args(out / "second.png", "colormap", 0.0))),
              std::string(kRetryText));
    const std::string status = test::reply_text(f.run("job_status"));
    EXPECT_NE(status.find("\"export_colormap\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"total\": " + std::to_string(kDepth)), std::string::npos) << status;

    EXPECT_EQ(test::reply_text(f.finish_editing()),
              "Colormap " + std::to_string(kWidth) + " × " + std::to_string(kDepth) + " px written: " + path.string());
    EXPECT_FALSE(fs::exists(out / "second.png"));
    EXPECT_EQ(test::read_file(path), drawn_in_call(*f.ctx.project, c.mode, c.contours, out / ("call-" + std::string(c.file))));
    EXPECT_NE(f.ctx.project_mut(), nullptr) << "the share is let go";
    EXPECT_EQ(f.ctx.project.get(), map);
    EXPECT_EQ(f.ctx.project_revision, revision);
    EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
  }
}

// A target the folder check lets through but no write can take (a folder of that name): the job
// answers the write's failure, the folder stays, no temporary file is left, the map is as it was.
TEST(ColormapJob, AWriteThatFailsIsAnsweredAsAFailureAndTheMapIsUnchanged) {
  test::DoorFixture f(kWidth, kDepth);
  uneven(*f.ctx.project_mut());
  const core::TerrainProject before = f.ctx.project->clone().value();
  test::TempDir out;
  const fs::path taken = out / "taken.png";
  fs::create_directory(taken);

  const McpOutcome started = f.call("export_colormap", export_args(taken, "colormap", 0.0));
  ASSERT_TRUE(std::holds_alternative<McpDeferred>(started));
  const std::string failed = test::reply_error(f.finish_editing());
  EXPECT_EQ(failed.rfind("Cannot write: ", 0), 0u) << failed;
  EXPECT_NE(failed.find(taken.string()), std::string::npos) << failed;
  EXPECT_TRUE(fs::is_directory(taken));
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(out.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 0u) << "the temporary file is removed";
  test::expect_same_project(before, *f.ctx.project);
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
}

// A map half written by a whole-map write is no map to draw: the call waits for the write's end.
TEST(ColormapJob, AHalfWrittenMapWaits) {
  test::DoorFixture f(kWidth, kDepth);
  test::TempDir out;
  MapWriteJob write;
  write.write = [](core::TerrainProject&, std::chrono::nanoseconds budget) { return budget == std::chrono::nanoseconds::max(); };
  start_map_write(f.ctx, std::move(write));
  EXPECT_EQ(test::reply_error(f.run("export_colormap", export_args(out / "map.png", "colormap", 0.0))),
            std::string(kRetryText));
  EXPECT_FALSE(f.agent_calls.editing);
  finish_map_write(f.ctx);
}

}  // namespace colormap_job
}  // namespace
}  // namespace quarrend::app

// "render_preview" through the dispatcher: map previews rendered on a surfaceless device, their
// sizes, regions and enlargement, the 3D view's size from its aspect, and what "apply_nodes" shows.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "app/quarrend_app.hpp"
#include "io/image/decode.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/agent_replies.hpp"
#include "support/app_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/height_sink.hpp"

namespace quarrend::app {
namespace {

using core::json::Array;
using core::json::Object;
using core::json::Value;
using Items = std::vector<Value>;

Value args(std::vector<std::pair<std::string, Value>> members) {
  Object o;
  for (auto& [key, value] : members) o.insert(key, std::move(value));
  return Value(std::move(o));
}

// The reply, waited for when the preview is drawn by the agent's reading job, as the frames would.
McpReply run(QuarrendApp& app, const Value& a) {
  McpOutcome outcome = app.exec_mcp_tool("render_preview", a);
  if (std::holds_alternative<McpReply>(outcome)) return std::get<McpReply>(std::move(outcome));
  if (std::get<McpDeferred>(outcome).kind != McpJob::Preview || !app.agent_calls.reading) {
    return McpReply(std::string("<deferred>"));
  }
  while (!app.agent_calls.reading->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  JobOutcome<McpReply> drawn = app.agent_calls.reading->join();
  app.agent_calls.reading.reset();
  app.agent_calls.reading_kind = McpJob::Stats;
  if (auto* reply = std::get_if<McpReply>(&drawn)) return std::move(*reply);
  return McpReply(outcome_error_text(drawn));
}
std::string error_of(const McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}

struct Preview {
  std::string text;
  core::image::Rgba8Image image;
};

// The reply's text and its decoded picture (a third item names what the call ignored or changed).
Preview preview_of(const McpReply& r) {
  const Items* items = std::get_if<Items>(&r);
  if (!items || items->size() < 2 || items->size() > 3) {
    ADD_FAILURE() << "no text and image: " << error_of(r);
    return {};
  }
  Preview p;
  p.text = items->at(0).as_object().find("text")->as_string();
  EXPECT_EQ(items->at(1).as_object().find("mimeType")->as_string(), "image/png");
  Result<core::image::Rgba8Image> decoded = io::image::decode_rgba8(test::from_base64(items->at(1).as_object().find("data")->as_string()));
  EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().to_string());
  if (decoded) p.image = std::move(*decoded);
  return p;
}

size_t colours_in(const core::image::Rgba8Image& image) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    seen.insert(uint32_t{image.pixels[i]} << 16 | uint32_t{image.pixels[i + 1]} << 8 | image.pixels[i + 2]);
  }
  return seen.size();
}

// A 256 × 128 map of four material bands and a slope, so that no preview is one colour.
void banded_project(QuarrendApp& app) {
  McpOutcome made = app.exec_mcp_tool("project_new", args({{"width", Value(256)}, {"height", Value(128)}}));
  ASSERT_TRUE(std::holds_alternative<McpReply>(made));
  ASSERT_EQ(error_of(std::get<McpReply>(made)), "<success>");
  core::TerrainProject& p = *app.project_mut();
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      p.set_surface_at(z * p.width + x, static_cast<uint8_t>(x / 64));
      p.set_height_at(z * p.width + x, 40.0f + static_cast<float>(x) * 0.5f);
    }
  }
}

TEST(RenderPreview, MapPreviewsTakeTheirSizeRegionAndScaleFromTheArguments) {
  struct Case {
    Value args;
    std::string text;
    uint32_t width, height;
  };
  const std::vector<Case> cases = {
      {args({{"size", Value(10)}}), "colormap preview of 256 × 128 blocks, rendered at 64 × 32 px.", 64, 32},
      {args({{"size", Value(5000)}}), "colormap preview of 256 × 128 blocks, rendered at 256 × 128 px.", 256, 128},
      {args({{"size", Value(5000)}, {"region", Value(Array{Value(0), Value(0), Value(64), Value(64)})}}),
       "colormap preview of 64 × 64 blocks from (0, 0), rendered at 2048 × 2048 px.", 2048, 2048},
      {args({{"mode", Value("biomes")}, {"region", Value(Array{Value(0), Value(0)})}}),
       "biomes preview of 1 × 1 blocks from (0, 0), rendered at 512 × 512 px.", 512, 512},
      {args({{"region", Value(Array{Value(250), Value(-4), Value("x"), Value(500)})}}),
       "colormap preview of 1 × 128 blocks from (250, 0), rendered at 4 × 512 px.", 4, 512},
  };
  test::AppFixture f;
  banded_project(*f.app);
  for (const Case& c : cases) {
    const Preview got = preview_of(run(*f.app, c.args));
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.image.width, c.width) << c.text;
    EXPECT_EQ(got.image.height, c.height) << c.text;
  }
  EXPECT_GT(colours_in(preview_of(run(*f.app, Value(Object{}))).image), 1u);
}

// A preview whose cells' picture is beyond the memory budget is refused in the agent's words with
// what to ask for instead, and a region within the budget is still drawn.
TEST(RenderPreview, APreviewBeyondTheMemoryBudgetNamesARegionThatFits) {
  test::AppFixture f;
  banded_project(*f.app);
  // 12,000 bytes of budget (four fifths of 15,000): 4,000 cells, a square of 63 × 63.
  f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, 15000};
  EXPECT_EQ(error_of(run(*f.app, Value(Object{}))),
            "Cannot render: a preview of 256 × 128 blocks is drawn one pixel per block before it is scaled, 98304 "
            "bytes, beyond the 12000 bytes of memory available. Ask for a smaller region, \"region\": [x, z, w, h] "
            "with w × h at most 63 × 63; export_colormap writes the whole map's picture to a PNG file.");
  const Preview part = preview_of(run(*f.app, args({{"region", Value(Array{Value(10), Value(10), Value(63), Value(63)})}})));
  EXPECT_EQ(part.text, "colormap preview of 63 × 63 blocks from (10, 10), rendered at 512 × 512 px.");
}

// What "apply_nodes" must leave as it found: the project's cells, both histories and the graph.
struct Untouched {
  explicit Untouched(const QuarrendApp& app)
      : first(app.project->height_at(0)), last(app.project->height_at(255)), steps(app.undo.undo_count()),
        node_steps(app.nodes_ui.undo.size()), nodes(app.node_graph.nodes.size()), dirty(app.dirty) {}
  void expect_same(const QuarrendApp& app) const {
    EXPECT_EQ(app.project->height_at(0), first);
    EXPECT_EQ(app.project->height_at(255), last);
    EXPECT_EQ(app.undo.undo_count(), steps);
    EXPECT_EQ(app.nodes_ui.undo.size(), node_steps);
    EXPECT_EQ(app.node_graph.nodes.size(), nodes);
    EXPECT_EQ(app.dirty, dirty);
  }
  float first, last;
  size_t steps, node_steps, nodes;
  bool dirty;
};

// The banded map with a graph that sets every height to 80, a terrain step and a node step.
void banded_project_with_height_graph(QuarrendApp& app) {
  banded_project(app);
  test::push_height_step(app, 1.0f);
  test::add_height_sink(app.node_graph);
  capture_node_undo(app.nodes_ui, app.node_graph);
}

TEST(RenderPreview, ApplyNodesShowsTheBakedCopyInTheMapAndLeavesTheProjectAlone) {
  test::AppFixture f;
  banded_project_with_height_graph(*f.app);
  const Untouched before(*f.app);
  const Preview plain = preview_of(run(*f.app, Value(Object{})));
  const Preview applied = preview_of(run(*f.app, args({{"apply_nodes", Value(true)}})));
  EXPECT_EQ(applied.text, plain.text);
  EXPECT_NE(applied.image.pixels, plain.image.pixels);
  before.expect_same(*f.app);

  // The graph baked into the project itself draws the picture "apply_nodes" showed.
  core::TerrainProject& p = *f.app->project_mut();
  for (uint64_t i = 0; i < p.width * p.depth; ++i) p.set_height_at(i, 80.0f);
  p.range_dirty = true;
  EXPECT_EQ(preview_of(run(*f.app, Value(Object{}))).image.pixels, applied.image.pixels);
}

TEST(RenderPreview, ThreeDWithoutARenderStateSaysSo) {
  test::AppFixture f;
  EXPECT_EQ(error_of(run(*f.app, args({{"mode", Value("3d")}}))), "Cannot render 3D view: no GPU render state");
}

TEST(RenderPreview, ThreeDTakesItsSizeFromTheAspect) {
  Result<render::gpu::Device> device = test::open_test_device();
  ASSERT_TRUE(device.has_value()) << device.error().to_string();
  render::gpu_error::reset_for_tests();
  {
    test::AppFixture f({"quarrend"}, render::render_state_of(std::move(*device)));
    f.app->splash.show = false;
    banded_project(*f.app);
    const std::shared_ptr<const core::TerrainProject> preview_before = f.app->preview_project;
    const Preview got = preview_of(run(*f.app, args({{"mode", Value("3d")}, {"aspect", Value(0.5)}})));
    EXPECT_EQ(got.text, "3D view rendered at 256 × 512 px.");
    EXPECT_EQ(got.image.width, 256u);
    EXPECT_EQ(got.image.height, 512u);
    EXPECT_GT(colours_in(got.image), 1u);
    EXPECT_EQ(f.app->preview_project, preview_before);
  }
  render::gpu_error::reset_for_tests();
}

// The 3D view of the baked copy is drawn through the node-preview slot, which is given back with
// the renderer's pages: the next plain render is the one before.
TEST(RenderPreview, ThreeDApplyNodesShowsTheBakedCopyAndGivesThePreviewSlotBack) {
  Result<render::gpu::Device> device = test::open_test_device();
  ASSERT_TRUE(device.has_value()) << device.error().to_string();
  render::gpu_error::reset_for_tests();
  {
    test::AppFixture f({"quarrend"}, render::render_state_of(std::move(*device)));
    f.app->splash.show = false;
    banded_project_with_height_graph(*f.app);
    const std::shared_ptr<const core::TerrainProject> preview_before = f.app->preview_project;
    const Untouched before(*f.app);
    const Value view = args({{"mode", Value("3d")}, {"size", Value(128)}});
    Value baked_view = view;
    baked_view.as_object().insert("apply_nodes", Value(true));
    const Preview plain = preview_of(run(*f.app, view));
    const Preview applied = preview_of(run(*f.app, baked_view));
    EXPECT_EQ(applied.text, "3D view rendered at 128 × 80 px.");
    EXPECT_NE(applied.image.pixels, plain.image.pixels);
    EXPECT_GT(colours_in(applied.image), 1u);
    EXPECT_EQ(f.app->preview_project, preview_before);
    before.expect_same(*f.app);
    EXPECT_EQ(preview_of(run(*f.app, view)).image.pixels, plain.image.pixels);
  }
  render::gpu_error::reset_for_tests();
}

}  // namespace
}  // namespace quarrend::app

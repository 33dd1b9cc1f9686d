// The selection, reference-image and history tools over the agent transport in the real window
// under a private X server, on a 128 × 128 map shown by the 2D view: a selected rectangle tints
// its cells, a picture added from a PNG file draws opaque over its centre at two blocks a pixel,
// a test terrain tool raises a square and "history" undo brings the view's pixels there back to
// what they were. Screenshots kept beside the test binary: "agent_guides_before.png",
// "agent_guides_after.png" (the tinted rectangle, the magenta picture, the raised square) and
// "agent_guides_undone.png" (the square gone again).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <future>

#include "app/quarrend_app.hpp"
#include "app/views/view2d.hpp"
#include "io/image/png.hpp"
#include "mcp/app/ops.hpp"
#include "render/gpu/context.hpp"
#include "support/mcp_client.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using Pixel = std::array<uint8_t, 3>;

constexpr uint64_t kSide = 128;
// The raised square (cells, inclusive) and the sampled cells.
constexpr uint64_t kRaiseX0 = 96, kRaiseX1 = 111, kRaiseZ0 = 8, kRaiseZ1 = 23;
// The picture, 16 × 8 pixels at two blocks a pixel centred on (70, 90), covers x 54..85 and
// z 82..97: a cell inside its left end, one past its right end.
enum Sampled { kInSelection, kInPicture, kInRaise, kOutside, kPictureLeftEnd, kPastPictureRightEnd, kSampled };
constexpr std::array<std::array<int64_t, 2>, kSampled> kCells{{{35, 30}, {70, 90}, {103, 15}, {70, 60}, {55, 84}, {87, 90}}};

McpOutcome raise_square(QuarrendApp& app, const Value&) {
  core::TerrainProject* p = app.project_mut();
  if (!p) return mcp_busy();
  core::SparsePatch::Heights h;
  for (uint64_t z = kRaiseZ0; z <= kRaiseZ1; ++z) {
    for (uint64_t x = kRaiseX0; x <= kRaiseX1; ++x) {
      const uint64_t i = z * p->width + x;
      const float before = p->height_at(i);
      p->set_height_at(i, before + 40.0f);
      h.cells.push_back({static_cast<uint32_t>(i), before, before + 40.0f});
    }
  }
  h.rect = core::CellRect{kRaiseX0, kRaiseZ0, kRaiseX1, kRaiseZ1};
  app.undo.push(core::Patch{core::SparsePatch{std::move(h)}});
  app.after_external_edit(kRaiseX0, kRaiseZ0, kRaiseX1, kRaiseZ1);
  return mcp_ok("Raised the test square.");
}

std::string token_in(const std::filesystem::path& data) {
  std::ifstream in(data / "Quarrend" / "mcp-token");
  std::string token;
  in >> token;
  return token;
}

Value object(std::vector<std::pair<std::string, Value>> members) {
  core::json::Object o;
  for (auto& [key, value] : members) o.insert(key, std::move(value));
  return Value(std::move(o));
}

TEST(AgentGuidesWindowXvfb, ASelectionAPictureAndAnUndoneEditShowInThe2dView) {
  test::WindowSession s;
  mcp::ScopedTool tool("tool_sculpt", raise_square, "Raises a test square.");
  const uint16_t port = test::free_loopback_port();
  const auto shots = test::kept_output_dir();
  const std::filesystem::path picture = s.data.path() / "magenta.png";
  {
    core::image::Rgba8Image image{16, 8, std::vector<uint8_t>(16 * 8 * 4, 255)};
    for (size_t i = 1; i < image.pixels.size(); i += 4) image.pixels[i] = 0;
    ASSERT_TRUE(io::image::write_png_rgba8(picture, image).has_value());
  }
  std::optional<widgets::NamedControl> view;
  std::future<std::vector<test::McpAnswer>> edits;
  std::future<test::McpAnswer> undo;
  std::atomic<bool> edited{false}, undone{false};
  std::array<Pixel, kSampled> before{}, after{}, restored{};
  bool adopted = false, finished = false;

  const auto sample = [&](Sampled which) -> Pixel {
    const MapTransform t =
        view2d::geometry(view->min, view->max, kSide, kSide, s.app().map2d.zoom, s.app().map2d.pan).transform();
    const auto [x, y] = t.cell_centre(kCells[which][0], kCells[which][1]);
    const std::vector<uint8_t> px = render::gpu::read_back_buffer(static_cast<int>(x), static_cast<int>(y), 1, 1,
                                                                  s.frame->window.framebuffer_height());
    return {px[0], px[1], px[2]};
  };
  const auto sample_all = [&] {
    std::array<Pixel, kSampled> out{};
    for (int i = 0; i < kSampled; ++i) out[i] = sample(static_cast<Sampled>(i));
    return out;
  };
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
      for (uint64_t c = 0; c < p->cells(); ++c) p->set_height_at(c, 64.0f + static_cast<float>(c % 7));
      a.adopt_new_project(p);
      a.options.mcp_port = port;
      a.set_mcp_server(true);
      adopted = true;
    }
    if (!adopted || number < 8 || a.project->width != kSide || !a.agent_calls.server) return false;
    view = widgets::find_named("view2d");
    return view && test::colours_in(*s.frame, *view) >= 4;
  };
  const auto start = [&] {
    s.script.wait(20);
    s.script.then([&] {
      before = sample_all();
      test::save_screenshot(*s.frame, shots / "agent_guides_before.png");
      edits = std::async(std::launch::async, [&] {
        test::McpClient client(port, token_in(s.data.path()));
        std::vector<test::McpAnswer> got;
        got.push_back(client.call("selection", object({{"x0", Value(20)}, {"z0", Value(20)}, {"x1", Value(50)}, {"z1", Value(40)}})));
        got.push_back(client.call("overlay", object({{"action", Value("add")},
                                                     {"path", Value(picture.string())},
                                                     {"x", Value(70)},
                                                     {"z", Value(90)},
                                                     {"blocks_per_pixel", Value(2)},
                                                     {"transparency", Value(0)}})));
        got.push_back(client.call("tool_sculpt", object({})));
        edited.store(true);
        return got;
      });
      return true;
    });
    s.script.then([&] { return edited.load(); });
    // The view redraws the raised pages on a later frame.
    s.script.then([&] { return sample(kInRaise) != before[kInRaise]; });
    s.script.wait(10);
    s.script.then([&] {
      after = sample_all();
      test::save_screenshot(*s.frame, shots / "agent_guides_after.png");
      undo = std::async(std::launch::async, [&] {
        test::McpAnswer got = test::McpClient(port, token_in(s.data.path())).call("history", object({{"action", Value("undo")}}));
        undone.store(true);
        return got;
      });
      return true;
    });
    s.script.then([&] { return undone.load(); });
    s.script.then([&] { return sample(kInRaise) == before[kInRaise]; });
    s.script.wait(10);
    s.script.then([&] {
      restored = sample_all();
      test::save_screenshot(*s.frame, shots / "agent_guides_undone.png");
      finished = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({.front_tab = Tab::View2D}, 3000, ready, start));
  ASSERT_TRUE(s.started) << "the 2D view drew the map";
  EXPECT_TRUE(finished) << "the view showed the raise and its undo";
  ASSERT_TRUE(edits.valid());
  const std::vector<test::McpAnswer> got = edits.get();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NE(got[0].body.find("Selection: 651 cells."), std::string::npos) << got[0].body;
  EXPECT_NE(got[1].body.find("Reference image 0 added."), std::string::npos) << got[1].body;
  ASSERT_TRUE(undo.valid());
  const test::McpAnswer undo_answer = undo.get();
  EXPECT_NE(undo_answer.body.find("Undone: tool_sculpt: Raised the test square."), std::string::npos) << undo_answer.body;

  const Pixel magenta{255, 0, 255};
  EXPECT_NE(after[kInSelection], before[kInSelection]) << "the selected rectangle is tinted";
  EXPECT_EQ(after[kInPicture], magenta) << "the picture covers its centre, opaque";
  EXPECT_EQ(after[kPictureLeftEnd], magenta) << "and reaches 16 cells to the left";
  EXPECT_EQ(after[kPastPictureRightEnd], before[kPastPictureRightEnd]) << "but not 17 to the right";
  EXPECT_NE(after[kInRaise], before[kInRaise]) << "the raised square shows";
  EXPECT_EQ(after[kOutside], before[kOutside]) << "a cell outside all three is untouched";
  EXPECT_EQ(restored[kInRaise], before[kInRaise]) << "the undo shows the terrain as it was";
  EXPECT_EQ(restored[kInPicture], magenta) << "the undo leaves the picture";
}

}  // namespace
}  // namespace quarrend::app

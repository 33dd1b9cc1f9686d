// The selection, clipboard, reference-image, annotation and history tools over the agent
// transport in the real window under a private X server, on a 128 × 128 map shown by the 2D view:
// a test terrain tool raises a square, a copy of it pasted lower down raises a second one, a
// selected rectangle tints its cells, a picture added from a PNG file draws opaque over its centre
// at two blocks a pixel, an annotation text colours its cells, and "history" undo, step by step,
// brings the view's pixels back to what they were. Screenshots kept beside the test binary:
// "agent_guides_before.png", "agent_guides_after.png" (both squares, the tinted rectangle, the
// magenta picture, the red letter) and "agent_guides_undone.png" (squares and letter gone again).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <future>

#include "app/agent/door/door.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "core/text_stamp/text_stamp.hpp"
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
// The raised square (cells, inclusive), its pasted copy's low corner and the sampled cells.
constexpr uint64_t kRaiseX0 = 96, kRaiseX1 = 111, kRaiseZ0 = 8, kRaiseZ1 = 23;
constexpr int64_t kPasteX = 96, kPasteZ = 40;
// The annotation text's centre.
constexpr int64_t kTextX = 40, kTextZ = 110;
// The picture, 16 × 8 pixels at two blocks a pixel centred on (70, 90), covers x 54..85 and
// z 82..97: a cell inside its left end, one past its right end.
// The text cell sampled is the middle one of the letter's cells.
enum Sampled { kInSelection, kInPicture, kInRaise, kOutside, kPictureLeftEnd, kPastPictureRightEnd, kInPaste, kInText, kSampled };

std::array<std::array<int64_t, 2>, kSampled> sampled_cells() {
  const auto letter = core::text_stamp::rasterize_text_cells("A", 24.0f, 0.0f);
  const auto [dx, dz] = letter.at(letter.size() / 2);
  return {{{35, 30}, {70, 90}, {103, 15}, {70, 60}, {55, 84}, {87, 90}, {103, 47}, {kTextX + dx, kTextZ + dz}}};
}

McpOutcome raise_square(const AgentDoor& door, const Value&) {
  core::TerrainProject* p = door.ctx.project_mut();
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
  door.ctx.undo.push(core::Patch{core::SparsePatch{std::move(h)}});
  door.after_external_edit(kRaiseX0, kRaiseZ0, kRaiseX1, kRaiseZ1);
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
  std::future<std::vector<test::McpAnswer>> undo;
  std::atomic<bool> edited{false}, undone{false};
  std::array<Pixel, kSampled> before{}, after{}, restored{};
  bool adopted = false, finished = false;
  const std::array<std::array<int64_t, 2>, kSampled> kCells = sampled_cells();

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
    // The pointer starts in the screen's middle, over the view, where the tool's cursor would cover
    // a sampled cell: it waits over the menu bar's corner instead.
    s.script.then([&] {
      test::move_pointer(s.frame->window.handle(), 4.0f, 4.0f);
      return true;
    });
    s.script.wait(20);
    s.script.then([&] {
      before = sample_all();
      test::save_screenshot(*s.frame, shots / "agent_guides_before.png");
      edits = std::async(std::launch::async, [&] {
        test::McpClient client(port, token_in(s.data.path()));
        std::vector<test::McpAnswer> got;
        // Copied before anything is selected: a selection would mask the copy.
        got.push_back(client.call("tool_sculpt", object({})));
        got.push_back(client.call("clipboard", object({{"x0", Value(static_cast<int64_t>(kRaiseX0))},
                                                       {"z0", Value(static_cast<int64_t>(kRaiseZ0))},
                                                       {"x1", Value(static_cast<int64_t>(kRaiseX1))},
                                                       {"z1", Value(static_cast<int64_t>(kRaiseZ1))}})));
        got.push_back(client.call("clipboard", object({{"action", Value("paste")}, {"x", Value(kPasteX)}, {"z", Value(kPasteZ)}})));
        got.push_back(client.call("selection", object({{"x0", Value(20)}, {"z0", Value(20)}, {"x1", Value(50)}, {"z1", Value(40)}})));
        got.push_back(client.call("overlay", object({{"action", Value("add")},
                                                     {"path", Value(picture.string())},
                                                     {"x", Value(70)},
                                                     {"z", Value(90)},
                                                     {"blocks_per_pixel", Value(2)},
                                                     {"transparency", Value(0)}})));
        got.push_back(client.call("annotation", object({{"text", Value("A")}, {"x", Value(kTextX)}, {"z", Value(kTextZ)},
                                                        {"size", Value(24)}})));
        edited.store(true);
        return got;
      });
      return true;
    });
    s.script.then([&] { return edited.load(); });
    // The view redraws the changed pages on a later frame.
    s.script.then([&] {
      return sample(kInRaise) != before[kInRaise] && sample(kInPaste) != before[kInPaste] &&
             sample(kInText) != before[kInText];
    });
    s.script.wait(10);
    s.script.then([&] {
      after = sample_all();
      test::save_screenshot(*s.frame, shots / "agent_guides_after.png");
      undo = std::async(std::launch::async, [&] {
        // The annotation, the paste, then the raise.
        test::McpClient client(port, token_in(s.data.path()));
        std::vector<test::McpAnswer> got;
        for (int i = 0; i < 3; ++i) got.push_back(client.call("history", object({{"action", Value("undo")}})));
        undone.store(true);
        return got;
      });
      return true;
    });
    s.script.then([&] { return undone.load(); });
    s.script.then([&] {
      return sample(kInRaise) == before[kInRaise] && sample(kInPaste) == before[kInPaste] &&
             sample(kInText) == before[kInText];
    });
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
  ASSERT_EQ(got.size(), 6u);
  EXPECT_NE(got[1].body.find("Copied: 16 × 16 cells."), std::string::npos) << got[1].body;
  const std::string pasted = "Pasted on 96..111 × 40..55 (16 × 16 source cells).";
  EXPECT_NE(got[2].body.find(pasted), std::string::npos) << got[2].body;
  EXPECT_NE(got[3].body.find("Selection: 651 cells."), std::string::npos) << got[3].body;
  EXPECT_NE(got[4].body.find("Reference image 0 added."), std::string::npos) << got[4].body;
  EXPECT_NE(got[5].body.find("Annotation text: "), std::string::npos) << got[5].body;
  ASSERT_TRUE(undo.valid());
  const std::vector<test::McpAnswer> undo_answers = undo.get();
  ASSERT_EQ(undo_answers.size(), 3u);
  EXPECT_NE(undo_answers[0].body.find("Undone: annotation: Annotation text: "), std::string::npos) << undo_answers[0].body;
  EXPECT_NE(undo_answers[1].body.find("Undone: clipboard: " + pasted), std::string::npos) << undo_answers[1].body;
  const test::McpAnswer& undo_answer = undo_answers[2];
  EXPECT_NE(undo_answer.body.find("Undone: tool_sculpt: Raised the test square."), std::string::npos) << undo_answer.body;

  const Pixel magenta{255, 0, 255};
  EXPECT_NE(after[kInSelection], before[kInSelection]) << "the selected rectangle is tinted";
  EXPECT_EQ(after[kInPicture], magenta) << "the picture covers its centre, opaque";
  EXPECT_EQ(after[kPictureLeftEnd], magenta) << "and reaches 16 cells to the left";
  EXPECT_EQ(after[kPastPictureRightEnd], before[kPastPictureRightEnd]) << "but not 17 to the right";
  EXPECT_NE(after[kInRaise], before[kInRaise]) << "the raised square shows";
  EXPECT_NE(after[kInPaste], before[kInPaste]) << "its pasted copy shows";
  EXPECT_NE(after[kInText], before[kInText]) << "the letter shows";
  EXPECT_EQ(after[kOutside], before[kOutside]) << "a cell outside all of them is untouched";
  EXPECT_EQ(restored[kInRaise], before[kInRaise]) << "the undo shows the terrain as it was";
  EXPECT_EQ(restored[kInPaste], before[kInPaste]) << "where the copy was pasted too";
  EXPECT_EQ(restored[kInText], before[kInText]) << "and where the letter was";
  EXPECT_EQ(restored[kInPicture], magenta) << "the undo leaves the picture";
}

}  // namespace
}  // namespace quarrend::app

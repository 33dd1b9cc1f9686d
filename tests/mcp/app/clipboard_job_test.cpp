// A copy of many tiles of a big map as the agent's editing job: read on a worker from a share of
// the map, edits waiting meanwhile, and put on the clipboard at its end exactly as the copy in the
// call would have read it (the selection as its mask, every scope asked), with the same answer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/map_tools/select_tool/float_content.hpp"
#include "core/edit/clipboard/clipboard.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::app {
namespace {
namespace clipboard_job {

using core::ClipboardData;
using core::json::Value;

// 2100 × 1700 cells: 5 × 4 tiles.
constexpr uint64_t kWidth = 2100;
constexpr uint64_t kDepth = 1700;

void uneven(core::TerrainProject& p) {
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, 60.0f + static_cast<float>(i % 13));
    p.set_surface_at(i, static_cast<uint8_t>(i % 3));
  }
  p.stack_grid_mut(core::LayerKind::Annotation).update(5 + 7 * kWidth, [](core::LayerStack& s) { s.push_back({3, 255}); });
}

void expect_same(const ClipboardData& a, const ClipboardData& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.depth, b.depth);
  EXPECT_EQ(a.mask, b.mask);
  EXPECT_EQ(a.heights, b.heights);
  EXPECT_EQ(a.materials, b.materials);
  EXPECT_EQ(a.water, b.water);
  EXPECT_EQ(a.biomes, b.biomes);
  ASSERT_EQ(a.layers.size(), b.layers.size());
  for (size_t i = 0; i < a.layers.size(); ++i) {
    EXPECT_EQ(a.layers[i].kind, b.layers[i].kind);
    EXPECT_EQ(a.layers[i].replace, b.layers[i].replace);
    EXPECT_TRUE(a.layers[i].stacks == b.layers[i].stacks);
  }
}

TEST(ClipboardJob, ACopyOfManyTilesIsReadOnAWorkerAndIsTheCallsCopy) {
  struct Case {
    const char* args;
    bool selected;
    const char* answer;
  };
  const Case cases[] = {
      {R"({"action": "copy"})", false, "Copied: 2100 × 1700 cells."},
      {R"({"action": "copy", "scope": ["height", "annotation"], "z0": 100})", true, "Copied: 2100 × 1600 cells."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    test::DoorFixture f(kWidth, kDepth);
    uneven(*f.ctx.project_mut());
    if (c.selected) {
      auto mask = std::make_shared<core::SelectionMask>(kWidth, kDepth);
      for (uint32_t z = 0; z < kDepth; z += 3) {
        for (uint32_t x = 0; x < kWidth; x += 5) mask->insert(x, z);
      }
      f.ctx.selection.mask = mask;
    }
    // What the copy in the call read: the same tool on a map of few tiles would answer at once, so
    // the reference is taken straight from the clipboard's own snapshot of the rectangle.
    const Value args = test::json_args(c.args);
    const bool z0 = c.selected;
    std::vector<core::ClipboardEntry> entries;
    if (c.selected) {
      entries = {*core::ClipboardEntry::from_scope("height", 0), *core::ClipboardEntry::from_scope("annotation", 0)};
    } else {
      entries = {*core::ClipboardEntry::from_scope("all", 0)};
    }
    const ClipboardData expected = ClipboardData::snapshot(*f.ctx.project, 0, z0 ? 100 : 0, kWidth - 1, kDepth - 1, entries,
                                                           c.selected ? f.ctx.selection.mask.get() : nullptr);

    const McpOutcome started = f.call("clipboard", args);
    const auto* deferred = std::get_if<McpDeferred>(&started);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->kind, McpJob::ClipboardCopy);
    EXPECT_EQ(f.ctx.project_mut(), nullptr);
    const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
    EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));
    EXPECT_NE(test::reply_text(f.run("job_status")).find("\"clipboard\""), std::string::npos);
    EXPECT_FALSE(f.tools.content.clipboard) << "the clipboard takes the copy only at the job's end";

    EXPECT_EQ(test::reply_text(f.finish_editing()), c.answer);
    ASSERT_TRUE(f.tools.content.clipboard);
    expect_same(*f.tools.content.clipboard, expected);
    EXPECT_NE(f.ctx.project_mut(), nullptr) << "the share is let go";
    EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
  }
}

// A copy of few tiles is still made in the call; a copy while a whole-map write is half done waits.
TEST(ClipboardJob, FewTilesAreCopiedInTheCallAndAHalfWrittenMapIsNotCopied) {
  test::DoorFixture f(kWidth, kDepth);
  const McpOutcome done = f.call("clipboard", test::json_args(R"({"action": "copy", "x1": 1000, "z1": 1000})"));
  ASSERT_TRUE(std::holds_alternative<McpReply>(done));
  EXPECT_EQ(test::reply_text(std::get<McpReply>(done)), "Copied: 1001 × 1001 cells.");

  MapWriteJob write;
  write.write = [](core::TerrainProject&, std::chrono::nanoseconds budget) { return budget == std::chrono::nanoseconds::max(); };
  start_map_write(f.ctx, std::move(write));
  EXPECT_EQ(test::reply_error(f.run("clipboard", test::json_args(R"({"action": "copy", "x1": 10, "z1": 10})"))),
            std::string(kRetryText));
  finish_map_write(f.ctx);
}

}  // namespace clipboard_job
}  // namespace
}  // namespace quarrend::app

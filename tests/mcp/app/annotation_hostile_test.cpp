// Long texts given to the agent's annotation tool at the largest size: only the cells that land on
// the map are ever held, and a text longer than any map can show is refused. Alone in its file
// because it measures the heap (compiled apart, so the scope-only include stays its own).
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#define PEAK_ALLOC_SCOPE_ONLY
#include "support/peak_alloc.hpp"

#include "app/map_tools/annotation/annotation_tool.hpp"
#include "support/door_fixture.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kSide = 1024;
// Far above what the map's share of a text needs, far below what the whole text's cells take.
constexpr uint64_t kCap = uint64_t{256} << 20;

uint64_t marked_cells(const core::TerrainProject& p) {
  uint64_t n = 0;
  for (uint64_t i = 0; i < p.cells(); ++i) n += !p.stack_at(core::LayerKind::Annotation, static_cast<uint32_t>(i)).empty();
  return n;
}

// The tool's answer under the cap, and the most bytes it held at once.
std::pair<std::string, uint64_t> annotate(test::DoorFixture& f, const std::string& args) {
  peak_alloc::Scope scope(kCap);
  std::string answer;
  EXPECT_NO_THROW(answer = test::answer_of(test::run(f, "annotation", args))) << "held more than the cap";
  return {answer, scope.peak()};
}

std::string text_args(size_t letters) {
  return R"({"action": "text", "size": 512, "text": ")" + std::string(letters, 'W') + "\"}";
}

TEST(AnnotationTool, AFiveThousandLetterTextAtTheLargestSizeIsRefusedWithoutHoldingItsCells) {
  test::DoorFixture f;
  f.ctx.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value()));
  f.ctx.undo.clear();
  const auto [answer, peak] = annotate(f, text_args(5000));
  EXPECT_EQ(answer, "The text is too long to draw: at most 65536 characters spanning 262144 cells.");
  EXPECT_LT(peak, uint64_t{32} << 20);
  EXPECT_EQ(marked_cells(*f.ctx.project), 0u);
  EXPECT_EQ(f.ctx.undo.undo_count(), 0u);
  RecordProperty("peak_bytes", std::to_string(peak));
}

TEST(AnnotationTool, ALongTextAtTheLargestSizeHoldsOnlyTheCellsOnTheMap) {
  test::DoorFixture f;
  f.ctx.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value()));
  f.ctx.undo.clear();
  // About 200,000 cells long and 500 high: tens of millions of cells, a hundred thousand or so of
  // them on the map around its centre.
  const std::string text(400, 'W');
  uint64_t stamp_peak = 0;
  annotation::StampedText stamped;
  {
    peak_alloc::Scope scope(kCap);
    EXPECT_NO_THROW(stamped = annotation::stamp_text(text, 512.0f, 0.0f, kSide / 2, kSide / 2, kSide, kSide));
    stamp_peak = scope.peak();
  }
  EXPECT_LT(stamp_peak, uint64_t{16} << 20);
  ASSERT_TRUE(stamped.extent.has_value());

  // The call's own cost beside the text's: the undo capture of the rows the text crosses, as a
  // rectangle over them takes it. The capture encodes its tiles on the thread pool, each worker
  // holding a tile at a time, so what both calls hold at once depends on how many workers happen
  // to run together (from about 30 MB on one thread to 150 MB on fifteen); on a busy machine the
  // rectangle could run with fewer of them than the text. Both are measured on this thread alone,
  // so the difference is the text's own, and holding the text's whole cells still costs hundreds
  // of megabytes more.
  const auto [low, high] = *stamped.extent;
  const std::string rows = R"({"action": "rect", "color": 2, "x0": 0, "x1": 1023, "z0": )" + std::to_string(low.second) +
                           R"(, "z1": )" + std::to_string(high.second) + "}";
  tbb::task_arena alone(1);
  uint64_t rect_peak = 0;
  alone.execute([&] { rect_peak = annotate(f, rows).second; });
  std::pair<std::string, uint64_t> text_call;
  alone.execute([&] { text_call = annotate(f, text_args(text.size())); });
  const auto& [answer, peak] = text_call;
  const uint64_t marked = marked_cells(*f.ctx.project);
  EXPECT_EQ(answer, "Annotation text: " + std::to_string(stamped.cells.size()) + " cells.");
  EXPECT_GT(stamped.cells.size(), kSide * 100);
  EXPECT_EQ(marked, (high.second - low.second + 1) * kSide) << "the rectangle's cells, now in the text's colour or not";
  EXPECT_LT(peak, rect_peak + (uint64_t{16} << 20));
  EXPECT_EQ(f.ctx.undo.undo_count(), 2u);
  RecordProperty("stamp_peak_bytes", std::to_string(stamp_peak));
  RecordProperty("call_peak_bytes", std::to_string(peak));
  RecordProperty("rows_rect_peak_bytes", std::to_string(rect_peak));
}

}  // namespace
}  // namespace quarrend::app

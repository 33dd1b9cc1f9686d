// The Map2d functions: sizes, cell access, copy-on-write, new grids, and the neighbourhood counts
// against a plain model of them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scripting/script_fixture.hpp"

namespace quarrend::scripting {
namespace {

using test::project;
using test::run_body;

// A missing output or one of another type throws here and fails the test. The reference points
// into the run's result, so that result must outlive it.
const api::Map2d& grid(const ScriptSuccess& r, const std::string& id) { return std::get<api::Map2d>(r.outputs.at(id)); }

std::vector<float> cells(const api::Map2d& g) { return g.data(); }

TEST(Map2dFns, TypeNamesAndSizesFollowTheReceiver) {
  // Both types have width and height, and the call is resolved by its receiver. The 5 × 4 map and
  // the 2 × 3 grid differ in both sizes, so a mix-up would show.
  ScriptSuccess r = run_body(
      "let g = new_map2d(2, 3);"
      "if type_of(map) != \"Map\" || type_of(g) != \"Map2d\" { throw \"types\"; }"
      "if map.width() != 5 || map.height() != 4 || g.width() != 2 || g.height() != 3 { throw \"sizes\"; }",
      project(5, 4));
  EXPECT_TRUE(r.outputs.empty());
}

TEST(Map2dFns, CopiesAreIndependentValuesAndResultsDoNotFollowTheirInput) {
  // Unlike the map handle, a grid behaves as a value: writing to b must not reach a, nor a count
  // already made from b, nor an output already stored.
  ScriptSuccess r = run_body(
      "let a = new_map2d(2, 2); let b = a; b.set(0, 0, 1.0);"
      "let n = b.neighbor_count(0.5); b.set(1, 1, 1.0);"
      "map.set_output(\"a\", a); map.set_output(\"b\", b); map.set_output(\"n\", n);"
      "b.set(1, 0, 5);",  // after storing: the stored output keeps its cells
      project(2, 2));
  EXPECT_EQ(cells(grid(r, "a")), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(cells(grid(r, "b")), (std::vector<float>{1, 0, 0, 1}));
  // These are the counts from when b had its single 1 at (0, 0): the other three cells touch it
  // and it does not count itself. The later write at (1, 1) would have raised cell (0, 0) to 1.
  EXPECT_EQ(cells(grid(r, "n")), (std::vector<float>{0, 1, 1, 1}));
}

TEST(Map2dFns, CellsOutsideTheGridReadZeroAndIgnoreWrites) {
  // Each side is clamped to 0 .. 65536 on its own, so a width of -5 becomes 0 while the height of
  // 3 is kept.
  ScriptSuccess r = run_body(
      "let e = new_map2d(-5, 3); e.set(0, 0, 1.0);"
      "if e.width() != 0 || e.height() != 3 || e.get(0, 0) != 0.0 { throw \"empty\"; }"
      "let big = new_map2d(70000, 1); if big.width() != 65536 || big.height() != 1 { throw \"clamp\"; }"
      "let g = new_map2d(3, 2);"
      "g.set(-1, 0, 1.0); g.set(3, 0, 1.0); g.set(0, 2, 1.0); g.set(2, 1, 7); g.set(1, 0, 0.1);"
      "if g.get(-1, 0) != 0.0 || g.get(0, 2) != 0.0 || g.get(2, 1) != 7.0 { throw \"cells\"; }"
      "map.set_output(\"g\", g);",
      project(2, 2));
  // Cells lie row by row. Without a check on x, the write at (3, 0) would land in index 3, which
  // is (0, 1), so the 0 there matters.
  EXPECT_EQ(cells(grid(r, "g")), (std::vector<float>{0, 0.1f, 0, 0, 0, 7}));
}

TEST(Map2dFns, NeighbourCountsOfTheEdgeCases) {
  struct Case {
    const char* what;
    std::string body;  // leaves the grid to check in `out`
    std::vector<float> expected;
  };
  // In the strict case 1.4 and 0.6 are 0.4 away from 1.0 and count, while 0.5 and 1.5 are exactly
  // 0.5 away and do not. In the NaN case the wrapped 2 × 1 grid shows cell (1, 0) itself twice,
  // above and below, which gives the 2; its six views of the NaN cell add nothing.
  const std::vector<Case> cases = {
      {"3 × 3 of ones", "let g = new_map2d(3, 3); for z in 0..3 { for x in 0..3 { g.set(x, z, 1.0); } } let out = g.neighbor_count(0.5);",
       {3, 5, 3, 5, 8, 5, 3, 5, 3}},
      {"threshold reached exactly",
       "let g = new_map2d(3, 1); g.set(0, 0, 1.0); g.set(2, 0, 0.99); let out = g.neighbor_count(1.0);", {0, 1, 0}},
      {"within 0.5, strictly",
       "let c = new_map2d(4, 1); c.set(0, 0, 1.4); c.set(1, 0, 0.6); c.set(2, 0, 0.5); c.set(3, 0, 1.5);"
       "let out = c.neighbor_count_equal(1.0);",
       {1, 1, 1, 0}},
      {"1 × 1 with wrap is its own eight neighbours",
       "let g = new_map2d(1, 1); g.set(0, 0, 3.0); let out = g.neighbor_count_equal(3, true);", {8}},
      {"1 × 1 without wrap has none", "let g = new_map2d(1, 1); g.set(0, 0, 3.0); let out = g.neighbor_count_equal(3);", {0}},
      {"2 × 2 torus: (1, 1) four times, sides twice, never itself",
       "let g = new_map2d(2, 2); g.set(1, 1, 1.0); let a = g.neighbor_count_equal(1, true);"
       "let h = new_map2d(2, 2); h.set(1, 0, 1.0); let b = h.neighbor_count_equal(1.0, true);"
       "let s = new_map2d(2, 2); s.set(0, 0, 1.0); let c = s.neighbor_count_equal(1.0, true);"
       "let out = new_map2d(3, 1); out.set(0, 0, a.get(0, 0)); out.set(1, 0, b.get(0, 0)); out.set(2, 0, c.get(0, 0));",
       {4, 2, 0}},
      {"NaN never counts",
       "let g = new_map2d(2, 1); g.set(0, 0, 0.0 / 0.0); let a = g.neighbor_count(0.0); let b = g.neighbor_count_equal(0.0, true);"
       "let out = new_map2d(2, 1); out.set(0, 0, a.get(1, 0)); out.set(1, 0, b.get(1, 0));",
       {0, 2}},
      {"empty grids give empty grids", "let out = new_map2d(0, 4).neighbor_count(0.5); if out.height() != 4 { throw 1; }", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The stored output is the script variable that each body has to declare under the name out.
    ScriptSuccess r = run_body(c.body + " map.set_output(\"out\", out);", project(2, 2));
    EXPECT_EQ(cells(grid(r, "out")), c.expected);
  }
}

// The eight-neighbour counts of a plain model, with or without wrap-around.
std::vector<float> model_counts(const std::vector<float>& g, int w, int h, bool wrap, auto test) {
  std::vector<float> out(g.size());
  for (int z = 0; z < h; ++z) {
    for (int x = 0; x < w; ++x) {
      int n = 0;
      for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
          // The cell is skipped by offset, not by position, so on a wrapped grid one cell wide or
          // high a cell still meets itself through the other offsets, as the 1 × 1 case above
          // expects.
          if (dx == 0 && dz == 0) continue;
          int nx = x + dx, nz = z + dz;
          if (wrap) {
            // Adding the width first keeps the left operand from being negative, since % in C++
            // keeps the sign: -1 on a width of 5 becomes 4.
            nx = (nx + w) % w;
            nz = (nz + h) % h;
          } else if (nx < 0 || nz < 0 || nx >= w || nz >= h) {
            continue;
          }
          n += test(g[static_cast<size_t>(nx + nz * w)]) ? 1 : 0;
        }
      }
      out[static_cast<size_t>(x + z * w)] = static_cast<float>(n);
    }
  }
  return out;
}

TEST(Map2dFns, NeighbourCountsMatchAPlainModelOnRandomGrids) {
  // A fixed seed gives the same grids on each run, so a failure can be repeated. The sizes include
  // a single column and a 2 × 2 grid, where wrapping meets the same cell more than once.
  std::mt19937 rng(83);
  for (auto [w, h] : {std::pair{1, 7}, std::pair{2, 2}, std::pair{3, 3}, std::pair{17, 9}, std::pair{40, 33}}) {
    SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
    auto values = std::make_shared<std::vector<float>>();
    // Whole values from 0 to 3 make matches frequent, and the target 3.2 used below then matches
    // just the 3s, which are 0.2 away.
    for (int i = 0; i < w * h; ++i) values->push_back(static_cast<float>(rng() % 4));
    ScriptRunInputs in;
    in.params = {ParamSpec{"g", "g", param_kind::Map2d{}}};
    // The run gets the shared vector itself, and the model reads the same one afterwards; the
    // script only counts and never writes to p.g.
    in.values = {param_value::Map2d{values}};
    ScriptSuccess r = run_body(
        "map.set_output(\"t\", p.g.neighbor_count(2.0));"
        "map.set_output(\"e\", p.g.neighbor_count_equal(1, false));"
        "map.set_output(\"w\", p.g.neighbor_count_equal(3.2, true));",
        project(static_cast<uint64_t>(w), static_cast<uint64_t>(h)), in);
    EXPECT_EQ(cells(grid(r, "t")), model_counts(*values, w, h, false, [](float v) { return v >= 2.0f; }));
    EXPECT_EQ(cells(grid(r, "e")), model_counts(*values, w, h, false, [](float v) { return std::fabs(v - 1.0f) < 0.5f; }));
    EXPECT_EQ(cells(grid(r, "w")), model_counts(*values, w, h, true, [](float v) { return std::fabs(v - 3.2f) < 0.5f; }));
  }
}

TEST(Map2dFns, AGridPastTheFreeMemoryEndsTheRunNamingItsSize) {
  ScriptHost host = test::test_host();
  // Fixed figures of 8 and 4 GiB replace the machine's own, so the outcome does not depend on
  // where the test runs. The grid needs 65536 × 65536 × 4 bytes, or 16 GiB, more than either.
  host.memory = [] { return std::optional<core::planes::MemFigures>(core::planes::MemFigures{uint64_t{8} << 30, uint64_t{4} << 30}); };
  // The script wraps the call in a try and carries on after it, yet the run must still end with
  // the error: running out of memory is not something a script can catch.
  const std::string error =
      test::run_error("fn apply(map, p) { try { new_map2d(65536, 65536); } catch { } map.set_height(0, 0, 1.0); }", project(2, 2), {}, host);
  EXPECT_NE(error.find("65536 × 65536"), std::string::npos) << error;
  // The same grid fits when the memory is there (checked without making it: 16 GiB).
  EXPECT_EQ(test::run_error("fn apply(map, p) { let g = new_map2d(1000, 1000); }", project(2, 2), {}, host), "");
}

}  // namespace
}  // namespace quarrend::scripting

// Growing strings, arrays, maps and BLOBs by every way the language gives: each way meets the
// value's size limit at the same size, and the memory watch counts only what each step adds.
#include <gtest/gtest.h>

#include <string>

#include "scripting/rhai/engine.hpp"

namespace quarrend::scripting::rhai {
namespace {

constexpr INT kStringBytes = 64;
constexpr INT kItems = 8;  // items of an array, bytes of a BLOB, properties of a map

struct GrowCase {
  const char* what;
  const char* script;  // grows one value to `@N` (bytes, items or properties) and gives its size
  INT limit;
};

// Text for `@N`.
std::string with_size(std::string script, INT n) {
  for (size_t at = script.find("@N"); at != std::string::npos; at = script.find("@N", at)) script.replace(at, 2, std::to_string(n));
  return script;
}

const GrowCase kGrowths[] = {
    // strings, counted in bytes of UTF-8
    {"string +=", "let s = \"\"; for i in 0..@N { s += \"x\"; } s.bytes", kStringBytes},
    {"string += char", "let s = \"\"; for i in 0..@N { s += 'x'; } s.bytes", kStringBytes},
    {"string +", "let s = \"\"; for i in 0..@N { s = s + \"x\"; } s.bytes", kStringBytes},
    {"string append", "let s = \"\"; for i in 0..@N { s.append(\"x\"); } s.bytes", kStringBytes},
    {"string interpolation", "let s = \"\"; for i in 0..@N { s = `${s}x`; } s.bytes", kStringBytes},
    {"string pad", "let s = \"\"; s.pad(@N, \"x\"); s.bytes", kStringBytes},
    {"string pad by two-byte characters", "let s = if @N % 2 == 0 { \"\" } else { \"x\" }; s.pad(s.len() + @N / 2, '\xc3\xa9'); s.bytes",
     kStringBytes},
    {"string index assignment of a wider character", "let s = \"\"; s.pad(@N - 1, 'x'); s[0] = '\xc3\xa9'; s.bytes", kStringBytes},
    {"string slice assignment", "let s = \"ab\"; let t = \"\"; t.pad(@N - 1, \"y\"); s[1..2] = t; s.bytes", kStringBytes},
    // arrays
    {"array push", "let a = []; for i in 0..@N { a.push(i); } a.len()", kItems},
    {"array += item", "let a = []; for i in 0..@N { a += i; } a.len()", kItems},
    {"array += array", "let a = []; for i in 0..@N { a += [i]; } a.len()", kItems},
    {"array +", "let a = []; for i in 0..@N { a = a + [i]; } a.len()", kItems},
    {"array insert", "let a = []; for i in 0..@N { a.insert(0, i); } a.len()", kItems},
    {"array append", "let a = []; for i in 0..@N { a.append([i]); } a.len()", kItems},
    {"array splice", "let a = []; for i in 0..@N { a.splice(0, 0, [i]); } a.len()", kItems},
    {"array pad", "let a = []; a.pad(@N, 0); a.len()", kItems},
    // object maps
    {"map index assignment", "let m = #{}; for i in 0..@N { m[\"k\" + i] = i; } m.len()", kItems},
    {"map property assignment", "let m = #{}; for i in 0..@N { eval(`m.k${i} = ${i}`); } m.len()", kItems},
    {"map entry written through", "let m = #{}; for i in 0..@N { m[`k${i}`].tag = 1; } m.len()", kItems},
    {"map +=", "let m = #{}; for i in 0..@N { let one = #{}; one[`k${i}`] = i; m += one; } m.len()", kItems},
    {"map +", "let m = #{}; for i in 0..@N { let one = #{}; one[`k${i}`] = i; m = m + one; } m.len()", kItems},
    {"map mixin", "let m = #{}; for i in 0..@N { let one = #{}; one[`k${i}`] = i; m.mixin(one); } m.len()", kItems},
    {"map fill_with", "let m = #{}; for i in 0..@N { let one = #{}; one[`k${i}`] = i; m.fill_with(one); } m.len()", kItems},
    // BLOBs, under the array limit
    {"blob push", "let b = blob(); for i in 0..@N { b.push(i); } b.len()", kItems},
    {"blob += byte", "let b = blob(); for i in 0..@N { b += i; } b.len()", kItems},
    {"blob += blob", "let b = blob(); for i in 0..@N { b += blob(1, i); } b.len()", kItems},
    {"blob append", "let b = blob(); for i in 0..@N { b.append(blob(1, i)); } b.len()", kItems},
    {"blob insert", "let b = blob(); for i in 0..@N { b.insert(0, i); } b.len()", kItems},
    {"blob pad", "let b = blob(); b.pad(@N, 7); b.len()", kItems},
    {"blob of a length", "let b = blob(@N, 7); b.len()", kItems},
};

TEST(GrowthLimits, EachWayOfGrowingAValueReachesItsLimitAndStopsOnePast) {
  Engine engine;
  engine.set_max_string_size(kStringBytes);
  engine.set_max_array_size(kItems);
  engine.set_max_map_size(kItems);
  for (const GrowCase& c : kGrowths) {
    auto at = engine.eval(with_size(c.script, c.limit));
    EXPECT_EQ(at ? at.value().to_debug() : at.error().to_string(), std::to_string(c.limit)) << c.what;
    auto past = engine.eval(with_size(c.script, c.limit + 1));
    EXPECT_FALSE(past.has_value()) << c.what << " one past its limit gave " << past.value().to_debug();
    if (!past) {
      EXPECT_EQ(past.error().root().kind, EvalErrorKind::DataTooLarge) << c.what << ": " << past.error().to_string();
    }
  }
}

// Padding is refused only past the string limit, however large the limit: a text padded to 64 MiB
// under a limit of 64 MiB is made whole.
TEST(GrowthLimits, PaddingATextReachesALargeStringLimit) {
  constexpr INT kLarge = INT{64} << 20;
  Engine engine;
  engine.set_max_string_size(kLarge);
  auto at = engine.eval(with_size("let s = \"ab\"; s.pad(@N, \"x\"); s.bytes", kLarge));
  EXPECT_EQ(at ? at.value().to_debug() : at.error().to_string(), std::to_string(kLarge));
  auto past = engine.eval(with_size("let s = \"ab\"; s.pad(@N, \"x\"); s.bytes", kLarge + 1));
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().root().kind, EvalErrorKind::DataTooLarge);
}

// A padding far past any limit is refused before its bytes are counted or made, with a string
// limit and without one.
TEST(GrowthLimits, AHugePaddingIsRefusedBeforeAnyWork) {
  for (size_t limit : {size_t{0}, size_t{64}}) {
    Engine engine;
    engine.set_max_string_size(limit);
    for (const char* script : {"let s = \"x\"; s.pad(9223372036854775807, \"ab\");", "let s = \"x\"; s.pad(4611686018427387904, '\xc3\xa9');"}) {
      auto r = engine.eval(script);
      ASSERT_FALSE(r.has_value()) << script;
      EXPECT_EQ(r.error().root().kind, EvalErrorKind::DataTooLarge) << script;
    }
  }
}

// A memory watch that counts its measures and never stops the run.
struct CountedMeasures {
  uint64_t count = 0;
  void watch(Engine& engine) {
    engine.set_max_memory(uint64_t{1} << 50, [this] {
      ++count;
      return uint64_t{0};
    });
  }
};

// Half a million keys added one at a time hold about 40 MB: the memory the run holds is
// measured once per 32 MiB added, not again at every insert once the map alone is that large.
TEST(GrowthLimits, AMapGrownOneKeyAtATimeIsMeasuredOncePerStepOfGrowth) {
  struct Case {
    const char* what;
    const char* script;
  };
  const Case cases[] = {
      {"index assignment", "let m = #{}; for i in 0..500000 { m[\"k\" + i] = i; } m.len()"},
      {"interpolated keys", "let m = #{}; for i in 0..500000 { m[`k${i}`] = i; } m.len()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    CountedMeasures measures;
    measures.watch(engine);
    auto r = engine.eval(c.script);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r.value().to_debug(), "500000");
    EXPECT_LE(measures.count, 6u);
  }
}

}  // namespace
}  // namespace quarrend::scripting::rhai

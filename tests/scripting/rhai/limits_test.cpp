// Limits set by the host and hostile scripts: operation counts, call depth, expression depth,
// termination by the progress callback, deep nesting on a small stack, allocation failure.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "scripting/rhai/engine.hpp"
#include "support/run_process.hpp"
#include "support/small_stack.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::scripting::rhai {
namespace {

struct OpsCase {
  const char* script;
  uint64_t limit;
  bool within;
};

// One operation per statement and expression: `let x = 1;` is two, a loop pass several.
const OpsCase kOps[] = {
    {"let x = 1;", 2, true},
    {"let x = 1;", 1, false},
    {"1 + 2", 3, true},
    {"1 + 2", 2, false},
    {"let s = 0; for i in 0..100 { s += i; } s", 1000, true},
    {"let s = 0; for i in 0..1000 { s += i; } s", 1000, false},
    {"loop { }", 10000, false},
    {"while true { }", 500, false},
    {"fn f(n) { if n == 0 { 0 } else { f(n - 1) } } f(10)", 200, true},
    {"fn f(n) { f(n + 1) } f(0)", 5000, false},
    {"let i = 0; do { i += 1; } until i > 100000;", 100000, false},
    {"try { loop { } } catch { 1 }", 1000, false},
};

class OperationLimit : public ::testing::TestWithParam<OpsCase> {};

TEST_P(OperationLimit, StopsOnlyScriptsBeyondIt) {
  Engine engine;
  engine.set_max_operations(GetParam().limit);
  auto r = engine.eval(GetParam().script);
  if (GetParam().within) {
    EXPECT_TRUE(r.has_value()) << GetParam().script << ": " << r.error().to_string();
  } else {
    ASSERT_FALSE(r.has_value()) << GetParam().script;
    EXPECT_EQ(r.error().root().kind, EvalErrorKind::TooManyOperations) << r.error().to_string();
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, OperationLimit, ::testing::ValuesIn(kOps));

TEST(Limits, ProgressCallbackSeesEveryOperationAndTerminatesWithItsValue) {
  Engine engine;
  uint64_t last = 0;
  engine.on_progress([&](uint64_t ops) -> std::optional<Dynamic> {
    last = ops;
    if (ops >= 1000) return Dynamic("stop");
    return std::nullopt;
  });
  auto r = engine.eval("let i = 0; loop { i += 1; }");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, EvalErrorKind::Terminated);
  EXPECT_EQ(r.error().value.as_string().str(), "stop");
  EXPECT_EQ(last, 1000u);
  // `try` does not catch a termination.
  auto caught = engine.eval("try { loop { } } catch { 0 }");
  ASSERT_FALSE(caught.has_value());
  EXPECT_EQ(caught.error().kind, EvalErrorKind::Terminated);
}

// The progress callback sees operations one at a time; without it, neighbouring operations are
// counted together. Both must agree on the total and on which operation crosses a limit.
TEST(Limits, AnOperationLimitStopsAtTheOperationCountedOneByOne) {
  const char* scripts[] = {
      "fn f(n) { if n < 2 { n } else { f(n - 1) + f(n - 2) } } f(6)",
      "let s = 0; let i = 0; while i < 20 { if i % 3 == 0 { s += i } i += 1; } s",
      "fn g(a, b) { if a < b { a } else { b } } let t = 0; for k in 0..10 { t += g(k, 5); } t",
      // A loop of one method call, whose later passes call through what the first ones read.
      "let a = []; let v = 1; for k in 0..12 { a.push(v) } a.len()",
  };
  for (const char* script : scripts) {
    Engine counting;
    uint64_t total = 0;
    counting.on_progress([&](uint64_t ops) -> std::optional<Dynamic> {
      total = ops;
      return std::nullopt;
    });
    ASSERT_TRUE(counting.eval(script).has_value()) << script;
    ASSERT_GT(total, 10u) << script;
    Engine limited;
    limited.set_max_operations(total);
    EXPECT_TRUE(limited.eval(script).has_value()) << script;
    // Each smaller limit fails where a run stopped by the callback at that count fails.
    for (uint64_t limit = total - 1; limit + 8 > total && limit > 0; --limit) {
      Engine stopped;
      stopped.on_progress([&](uint64_t ops) -> std::optional<Dynamic> {
        if (ops > limit) return Dynamic(INT{0});
        return std::nullopt;
      });
      auto expected = stopped.eval(script);
      limited.set_max_operations(limit);
      auto r = limited.eval(script);
      ASSERT_FALSE(r.has_value()) << script << " within " << limit;
      ASSERT_FALSE(expected.has_value());
      EXPECT_EQ(r.error().root().kind, EvalErrorKind::TooManyOperations);
      EXPECT_EQ(r.error().root().position, expected.error().root().position) << script << " within " << limit;
    }
  }
}

TEST(Limits, ARaisedStopFlagEndsTheRunAtItsNextOperationWithItsToken) {
  Engine engine;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  engine.set_stop_flag(flag, Dynamic("halt"));
  // A native function raises the flag, as another thread would, inside a loop that never ends.
  int64_t calls = 0;
  engine.register_fn("tick", [&](INT n) {
    ++calls;
    if (n == 100) flag->store(true);
  });
  auto r = engine.eval("let i = 0; loop { i += 1; tick(i); }");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, EvalErrorKind::Terminated);
  EXPECT_EQ(r.error().value.as_string().str(), "halt");
  EXPECT_EQ(calls, 100);
  // `try` does not catch it, and a flag raised before the run stops it at once.
  auto caught = engine.eval("try { tick(1) } catch { 0 }");
  ASSERT_FALSE(caught.has_value());
  EXPECT_EQ(caught.error().kind, EvalErrorKind::Terminated);
  EXPECT_EQ(calls, 100);
  // Lowered, or cleared, runs go on.
  flag->store(false);
  EXPECT_EQ(engine.eval("1 + 1").value().as_int(), 2);
  // A loop whose body is the one call, made as a method, whose later passes call the function
  // through what the first ones read, stops at its next operation too.
  calls = 0;
  auto looped = engine.eval("for i in 1..1000000 { i.tick() }");
  ASSERT_FALSE(looped.has_value());
  EXPECT_EQ(looped.error().kind, EvalErrorKind::Terminated);
  EXPECT_EQ(calls, 100);
  flag->store(true);
  engine.set_stop_flag(nullptr, Dynamic());
  EXPECT_EQ(engine.eval("2 + 2").value().as_int(), 4);
}

TEST(Limits, RecursionPastTheCallLimitIsAStackOverflow) {
  Engine engine;
  engine.set_max_call_levels(64);
  EXPECT_TRUE(engine.eval("fn f(n) { if n == 0 { 0 } else { 1 + f(n - 1) } } f(60)").has_value());
  auto r = engine.eval("fn f(n) { if n == 0 { 0 } else { 1 + f(n - 1) } } f(100)");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().root().kind, EvalErrorKind::StackOverflow);
}

TEST(Limits, UnboundedRecursionEndsCleanlyOnASmallStack) {
  test::run_on_small_stack([] {
    Engine engine;
    auto r = engine.eval("fn f(n) { f(n + 1) + 1 } f(0)");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().root().kind, EvalErrorKind::StackOverflow);
  });
}

TEST(Limits, ExpressionDepthIsCheckedAtTopLevelAndInsideFunctions) {
  Engine engine;
  engine.set_max_expr_depths(20, 10);
  std::string shallow = std::string(5, '(') + "1" + std::string(5, ')');
  std::string deep = std::string(30, '(') + "1" + std::string(30, ')');
  EXPECT_TRUE(engine.compile(shallow).has_value());
  auto top = engine.compile(deep);
  ASSERT_FALSE(top.has_value());
  EXPECT_EQ(top.error().kind, ParseErrorKind::ExprTooDeep);
  auto in_fn = engine.compile("fn f() { " + std::string(15, '(') + "1" + std::string(15, ')') + " }");
  ASSERT_FALSE(in_fn.has_value());
  EXPECT_EQ(in_fn.error().kind, ParseErrorKind::ExprTooDeep);
  EXPECT_TRUE(engine.compile(std::string(15, '(') + "1" + std::string(15, ')')).has_value());
}

TEST(Limits, HundredThousandDeepNestingFailsCleanlyOnASmallStack) {
  const size_t n = 100000;
  const std::string parens = std::string(n, '(') + "1" + std::string(n, ')');
  const std::string arrays = std::string(n, '[') + std::string(n, ']');
  const std::string blocks = std::string(n, '{') + std::string(n, '}');
  std::string unary(n, '!');
  unary += "true";
  std::string strings;
  for (size_t i = 0; i < n; ++i) strings += "`${";
  std::string ifs;
  for (size_t i = 0; i < n / 10; ++i) ifs += "if true { ";
  test::run_on_small_stack([&] {
    for (const std::string* script : std::initializer_list<const std::string*>{&parens, &arrays, &blocks, &unary, &ifs, &strings}) {
      Engine unlimited;
      auto r = unlimited.compile(*script);
      ASSERT_FALSE(r.has_value());
      EXPECT_STREQ(kind_name(r.error().kind), "ExprTooDeep") << script->substr(0, 20);
      Engine limited;
      limited.set_max_expr_depths(128, 128);
      auto l = limited.compile(*script);
      ASSERT_FALSE(l.has_value());
      EXPECT_STREQ(kind_name(l.error().kind), "ExprTooDeep") << script->substr(0, 20);
    }
  });
}

TEST(Limits, LongOperatorChainsEvaluateOrFailCleanlyOnASmallStack) {
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += " + 1";
  test::run_on_small_stack([&] {
    Engine engine;
    auto ast = engine.compile(chain);
    ASSERT_TRUE(ast.has_value());
    auto r = engine.eval_ast(ast.value());
    if (r.has_value()) {
      EXPECT_EQ(r.value().as_int(), 100001);
    } else {
      EXPECT_EQ(r.error().kind, EvalErrorKind::StackOverflow);
    }
  });
}

TEST(Limits, ValuesNestedAMillionDeepAreShownComparedAndFreedOnASmallStack) {
  test::run_on_small_stack([] {
    Engine engine;
    auto r = engine.eval(
        "let a = []; let m = #{}; for i in 0..1000000 { a = [a]; m = #{m: m}; }"
        "let t = a.to_debug(); [t.len() > 0, a == a, m != #{}, type_of(m)]");
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r.value().to_debug(), "[true, true, true, \"map\"]");
  });
}

TEST(Limits, DataSizeLimitsStopGrowingValues) {
  Engine engine;
  engine.set_max_string_size(100);
  engine.set_max_array_size(10);
  engine.set_max_map_size(3);
  struct Case {
    const char* script;
    bool ok;
  };
  const Case cases[] = {
      {"let s = \"ab\"; for i in 0..5 { s += s; } s.len()", true},
      {"let s = \"ab\"; loop { s += s; }", false},
      {"let a = []; for i in 0..10 { a.push(i); } a.len()", true},
      {"let a = [1, 2, 3, 4, 5, 6]; a + a", false},
      // (a literal past a limit is refused when compiled; see the literal-limit table)
      {"let m = #{a: 1, b: 2, c: 3}; m.d = 4;", false},
      {"let s = \"x\"; `${s}${s}`", true},
      // Growth through the standard library, a plain call and compound assignment.
      {"let a = []; loop { push(a, 1); }", false},
      {"let a = []; loop { a += 1; }", false},
      {"let m = #{l: []}; loop { m.l += 1; }", false},
      {"let s = \"x\"; s.pad(1000000000, \"ab\");", false},
      {"let a = [1]; a.pad(11, 0);", false},
      {"blob(11)", false},
      {"let b = blob(); loop { b += 1; }", false},
      {"range(0.0, 11.0, 1.0)", false},
      {"let a = [1]; a.pad(10, 0); a.len()", true},
      // Appends in place to a string, an array and a map nothing else holds.
      {"let s = \"ab\"; s += \"c\"; loop { s += \"abc\"; }", false},
      {"let s = \"ab\"; s += \"c\"; for i in 0..97 { s += 'x'; } s.len()", true},
      {"let a = [1]; a += [2]; loop { a += [3, 4]; }", false},
      {"let m = #{a: 1}; m += #{b: 2, c: 3}; m += #{d: 4};", false},
      {"let m = #{}; let i = 0; loop { m[`k${i}`] = i; i += 1; }", false},
  };
  for (const Case& c : cases) {
    auto r = engine.eval(c.script);
    EXPECT_EQ(r.has_value(), c.ok) << c.script;
    if (!c.ok && !r.has_value()) {
      EXPECT_EQ(r.error().root().kind, EvalErrorKind::DataTooLarge) << c.script;
    }
  }
}

// The memory watch asks the host what the run holds once the values it built add up to the
// measuring step: a run that keeps what it builds ends at the limit with a data-too-large error at
// its position; one that lets go of it runs on (here until its operation limit), however much it
// builds in all.
TEST(Limits, TheMemoryARunHoldsIsMeasuredAsItBuildsValues) {
  struct Case {
    const char* script;
    EvalErrorKind kind;
    Position at;
  };
  const Case cases[] = {
      {"let s = \"x\";\nfor i in 0..20 { s += s; }\nlet a = [];\nloop { a.push(s + a.len()); }", EvalErrorKind::DataTooLarge, {4, 17}},
      {"let s = \"x\";\nfor i in 0..20 { s += s; }\nloop { let t = s + \"y\"; }", EvalErrorKind::TooManyOperations, {}},
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.set_max_operations(2000);
    // What a run that kept everything it built would hold: the values' bytes so far.
    uint64_t measures = 0;
    const bool keeps = c.kind == EvalErrorKind::DataTooLarge;
    engine.set_max_memory(uint64_t{100} << 20, [&measures, keeps] { return keeps ? ++measures * Engine::kMemoryMeasureBytes : 0; });
    auto r = engine.eval(c.script);
    ASSERT_FALSE(r.has_value()) << c.script;
    EXPECT_EQ(r.error().root().kind, c.kind) << c.script << ": " << r.error().to_string();
    if (keeps) {
      EXPECT_EQ(measures, 4u) << "measured once per 32 MiB built";
      EXPECT_EQ(r.error().root().position, c.at) << r.error().to_string();
      EXPECT_NE(r.error().to_string().find("Memory held by the script (128 MiB of 100 MiB)"), std::string::npos) << r.error().to_string();
    }
  }
}

// A string doubled without limits until memory runs out: the child process may grow its address
// space by 256 MiB at most, and the failed allocation must come back as an error, not an abort.
TEST(Limits, AllocationFailureBecomesAnError) {
  if (test::address_sanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
  auto status = test::in_child([] {
    const std::string self = test::read_file("/proc/self/status");
    const size_t at = self.find("VmSize:");
    if (at == std::string::npos) return 3;
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0) return 3;
    lim.rlim_cur = std::stoull(self.substr(at + 7)) * 1024 + (uint64_t{256} << 20);
    if (setrlimit(RLIMIT_AS, &lim) != 0) return 3;
    Engine engine;
    auto r = engine.eval("let s = \"0123456789abcdef\"; loop { s += s; }");
    if (r.has_value()) return 2;
    return r.error().kind == EvalErrorKind::DataTooLarge ? 0 : 1;
  });
  ASSERT_TRUE(status.has_value()) << "the child did not exit normally";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace quarrend::scripting::rhai

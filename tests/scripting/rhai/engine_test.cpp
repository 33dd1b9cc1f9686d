// The language as scripts see it: a table of snippets from every chapter of the language, each
// run on a fresh engine with no limits, with its value (type and debug text) or its error kind.
#include "scripting/rhai/engine.hpp"

#include <gtest/gtest.h>

#include "conformance_cases.hpp"

#include <string>
#include <vector>

namespace quarrend::scripting::rhai {
namespace {

// "type debug-text", e.g. "i64 42", "string \"ab\"", "() ()".
std::string describe(const Dynamic& v) { return v.type_name() + " " + v.to_debug(); }

std::string run(Engine& engine, const std::string& script) {
  auto r = engine.eval(script);
  if (!r) return std::string("error ") + kind_name(r.error().root().kind) + ": " + r.error().to_string();
  return describe(r.value());
}

using conformance::ValueCase;
using conformance::kValues;

class Values : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Values, EvaluateToTheBooksResult) {
  Engine engine;
  EXPECT_EQ(run(engine, GetParam().script), GetParam().expected) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(Language, Values, ::testing::ValuesIn(kValues));

using conformance::ErrorCase;
using conformance::kErrors;

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, FailWithTheirKind) {
  Engine engine;
  auto r = engine.eval(GetParam().script);
  ASSERT_FALSE(r.has_value()) << GetParam().script << " gave " << describe(r.value());
  EXPECT_STREQ(kind_name(r.error().root().kind), kind_name(GetParam().kind)) << GetParam().script << ": " << r.error().to_string();
}

INSTANTIATE_TEST_SUITE_P(Language, Errors, ::testing::ValuesIn(kErrors));

using conformance::kLiteralLimits;
using conformance::LiteralLimitCase;

class LiteralLimits : public ::testing::TestWithParam<LiteralLimitCase> {};

TEST_P(LiteralLimits, RefuseOversizedLiteralsBeforeAnythingRuns) {
  Engine engine;
  engine.set_max_string_size(4);
  engine.set_max_array_size(3);
  engine.set_max_map_size(2);
  bool printed = false;
  engine.on_print([&](std::string_view) { printed = true; });
  auto ast = engine.compile(GetParam().script);
  EXPECT_EQ(ast.has_value(), GetParam().compiles) << GetParam().script;
  if (ast.has_value()) return;
  EXPECT_EQ(ast.error().kind, ParseErrorKind::LiteralTooLarge) << ast.error().to_string();
  auto r = engine.eval(GetParam().script);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, EvalErrorKind::Parsing);
  EXPECT_FALSE(printed) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(Language, LiteralLimits, ::testing::ValuesIn(kLiteralLimits));

TEST(Engine, ErrorInsideAFunctionNamesTheFunctionAndKeepsTheInnerError) {
  Engine engine;
  auto r = engine.eval("fn divide(a, b) { a / b }\nlet x = 1;\nx + divide(1, 0)");
  ASSERT_FALSE(r.has_value());
  const EvalError& e = r.error();
  EXPECT_EQ(e.kind, EvalErrorKind::InFunctionCall);
  EXPECT_EQ(e.fn_name, "divide");
  EXPECT_EQ(e.position, (Position{3, 5}));
  ASSERT_TRUE(e.inner);
  EXPECT_EQ(e.inner->kind, EvalErrorKind::Arithmetic);
  EXPECT_EQ(e.inner->position, (Position{1, 21}));
  EXPECT_EQ(e.to_string(), "Error in call to function 'divide' (line 3, position 5): Division by zero: 1 / 0 (line 1, position 21)");
}

TEST(Engine, FunctionNotFoundShowsTheCallSignature) {
  Engine engine;
  auto r = engine.eval("let s = \"a\";\nfoo(1, s, 2.0)");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, EvalErrorKind::FunctionNotFound);
  EXPECT_EQ(r.error().to_string(), "Function not found: foo (i64, string, f64) (line 2, position 1)");
}

TEST(Engine, ScopeKeepsTopLevelVariablesAndHandsInValues) {
  Engine engine;
  Scope scope;
  scope.push("base", INT{40});
  scope.push_constant("LIMIT", INT{3});
  ASSERT_TRUE(engine.eval_with_scope(scope, "let total = base + 2;").has_value());
  EXPECT_EQ(scope.get("total")->as_int(), 42);
  auto r = engine.eval_with_scope(scope, "LIMIT = 4;");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, EvalErrorKind::AssignmentToConstant);
}

TEST(Engine, OneProgramFindsItsVariablesInScopesOfAnyShape) {
  Engine engine;
  auto ast = engine.compile("let k = 10; k += a; k + b");
  ASSERT_TRUE(ast.has_value());
  Scope first;
  first.push("a", INT{1});
  first.push("b", INT{2});
  EXPECT_EQ(engine.eval_ast_with_scope(first, ast.value()).value().as_int(), 13);
  // The host's variables in another order, one of them twice (the later one counts), and the
  // first run's `k` left below the second run's.
  Scope second;
  second.push("b", INT{20});
  second.push("a", INT{100});
  second.push("a", INT{1000});
  for (int run = 0; run < 2; ++run) {
    auto r = engine.eval_ast_with_scope(second, ast.value());
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r.value().as_int(), 1030);
  }
}

TEST(Engine, AClosureKeptPastItsProgramStillRunsWithoutItsFunctions) {
  Engine engine;
  Scope scope;
  {
    auto ast = engine.compile("fn helper(x) { x * 2 } let k = 3; let plain = |x| x + k; let calls = |x| helper(x);");
    ASSERT_TRUE(ast.has_value());
    ASSERT_TRUE(engine.eval_ast_with_scope(scope, ast.value()).has_value());
  }
  auto plain = engine.eval_with_scope(scope, "plain.call(1)");
  ASSERT_TRUE(plain.has_value()) << plain.error().to_string();
  EXPECT_EQ(plain.value().as_int(), 4);
  auto calls = engine.eval_with_scope(scope, "calls.call(1)");
  ASSERT_FALSE(calls.has_value());
  EXPECT_EQ(calls.error().root().kind, EvalErrorKind::FunctionNotFound);
}

TEST(Engine, RequireTypeRefusesAnotherTypeWithBothNames) {
  Engine engine;
  auto map = require_type(engine.eval("#{a: 1}"), Tag::Map);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map.value().as_map().size(), 1u);
  auto wrong = require_type(engine.eval("\"text\""), Tag::Map);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().kind, EvalErrorKind::MismatchOutputType);
  EXPECT_EQ(wrong.error().to_string(), "Output type incorrect: string (expecting map)");
  auto failed = require_type(engine.eval("1 / 0"), Tag::Int);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, EvalErrorKind::Arithmetic);
}

TEST(Engine, CallFnRunsAScriptFunctionWithArguments) {
  Engine engine;
  auto ast = engine.compile("let offset = 10; fn shift(x) { x + 1 } fn meta() { #{name: \"n\"} }");
  ASSERT_TRUE(ast.has_value());
  Scope scope;
  auto r = engine.call_fn(scope, ast.value(), "shift", {Dynamic(INT{4})}, true);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r.value().as_int(), 5);
  EXPECT_EQ(scope.get("offset")->as_int(), 10);
  auto missing = engine.call_fn(scope, ast.value(), "apply", {Dynamic(), Dynamic()});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "Function not found: apply ((), ())");
  auto fns = ast.value().functions();
  ASSERT_EQ(fns.size(), 2u);
  EXPECT_EQ(fns[0], (std::pair<std::string, size_t>{"shift", 1}));
}

TEST(Engine, PrintAndDebugReachTheHostWithPositions) {
  Engine engine;
  std::vector<std::string> printed;
  std::vector<std::string> debugged;
  engine.on_print([&](std::string_view s) { printed.emplace_back(s); });
  engine.on_debug([&](std::string_view s, std::string_view, Position p) {
    debugged.push_back(std::string(s) + " @ " + std::to_string(p.line) + ":" + std::to_string(p.column));
  });
  ASSERT_TRUE(engine.run("print(\"hi\"); print(42);\n  debug(\"x\");").has_value());
  EXPECT_EQ(printed, (std::vector<std::string>{"hi", "42"}));
  EXPECT_EQ(debugged, (std::vector<std::string>{"\"x\" @ 2:3"}));
}

TEST(Engine, ImportedModulesExportVariablesAndFunctions) {
  Engine engine;
  engine.set_module_resolver([](std::string_view path) -> Expected<std::string, ResolveError> {
    if (path == "geo") return std::string("export const SIDE = 16; let hidden = 1; fn area(n) { n * n } private fn secret() { 0 }");
    return ResolveError{"no such module"};
  });
  EXPECT_EQ(run(engine, "import \"geo\" as g; g::area(g::SIDE)"), "i64 256");
  EXPECT_EQ(run(engine, "import \"geo\" as g; g::hidden").rfind("error VariableNotFound", 0), 0u);
  EXPECT_EQ(run(engine, "import \"geo\" as g; g::secret()").rfind("error FunctionNotFound", 0), 0u);
  EXPECT_EQ(run(engine, "{ import \"geo\" as g; } g::area(2)").rfind("error ModuleNotFound", 0), 0u);
}

// Appends grow a value nothing else holds in place: every other holder of the old value (a copy
// in another variable, an array's item, a captured constant, the program's literal) still sees it.
TEST(Engine, AppendsChangeOnlyTheValueAppendedTo) {
  const std::pair<const char*, const char*> cases[] = {
      {"let a = \"ab\"; let b = a; a += \"c\"; a += 'd'; a += 5; [a, b]", "array [\"abcd5\", \"ab\"]"},
      {"let a = \"ab\"; a += \"c\"; let b = a; a += \"d\"; b += \"e\"; [a, b]", "array [\"abcd\", \"abce\"]"},
      {"fn f() { let s = \"x\"; s += \"y\"; s } f() + f()", "string \"xyxy\""},
      {"let s = \"ab\"; s += s; s += s; s", "string \"abababab\""},
      {"let v = [\"a\"]; let w = v; v[0] += \"b\"; [v, w]", "array [[\"ab\"], [\"a\"]]"},
      {"let m = #{a: 1}; let n = m; m += #{b: 2}; [m, n]", "array [#{\"a\": 1, \"b\": 2}, #{\"a\": 1}]"},
      {"let m = #{a: 1}; m += #{a: 3}; m", "map #{\"a\": 3}"},
      {"let a = [1]; let b = a; a += 2; a += [3]; [a, b]", "array [[1, 2, 3], [1]]"},
      {"let t = ``; for i in 0..3 { t += `${i},`; } t", "string \"0,1,2,\""},
  };
  for (const auto& [script, expected] : cases) {
    Engine engine;
    EXPECT_EQ(run(engine, script), expected) << script;
  }
}

}  // namespace
}  // namespace quarrend::scripting::rhai

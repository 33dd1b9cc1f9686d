// The engine's host face as the program's script loading and runs use it: calling a script
// function with the call options, print and debug with positions, the scripts folder's module
// resolver, and engines on two threads at once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scripting/rhai/engine.hpp"
#include "scripting/rhai/scripts_folder_resolver.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::scripting::rhai {
namespace {

AST compiled(const Engine& engine, const std::string& source) {
  auto ast = engine.compile(source);
  EXPECT_TRUE(ast.has_value()) << ast.error().to_string();
  return std::move(ast).value();
}

TEST(CallFn, EvaluatingTheTopLevelFirstShowsItsConstantsAndRunsItsPrintsEveryCall) {
  Engine engine;
  std::vector<std::string> printed;
  engine.on_print([&](std::string_view s) { printed.emplace_back(s); });
  AST ast = compiled(engine, "const SIZE = 16;\nprint(\"loading\");\nfn meta() { #{ name: \"n\" + global::SIZE } }");
  Scope scope;
  for (int call = 0; call < 2; ++call) {
    auto r = engine.call_fn_with_options(CallFnOptions{}, scope, ast, "meta", {});
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r.value().as_map().at("name").as_str(), "n16");
    // Rewinding leaves the scope as it was: no SIZE accumulates across calls.
    EXPECT_EQ(scope.size(), 0u);
  }
  EXPECT_EQ(printed, (std::vector<std::string>{"loading", "loading"}));

  // Without the top level, the constant is not there.
  auto bare = engine.call_fn_with_options(CallFnOptions{false, true}, scope, ast, "meta", {});
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error().root().kind, EvalErrorKind::VariableNotFound);
  EXPECT_EQ(printed.size(), 2u);
}

TEST(CallFn, RewindingKeepsTheHostsVariablesAndDropsOnlyWhatTheRunAdded) {
  Engine engine;
  AST ast = compiled(engine, "let added = 1; fn f() { 1 }");
  Scope scope;
  scope.push("width", INT{64});
  scope.push_constant("LIMIT", INT{3});
  ASSERT_TRUE(engine.call_fn_with_options(CallFnOptions{}, scope, ast, "f", {}).has_value());
  EXPECT_EQ(scope.size(), 2u);
  EXPECT_EQ(scope.get("width")->as_int(), 64);
  EXPECT_TRUE(scope.is_constant("LIMIT"));
  EXPECT_FALSE(scope.contains("added"));
  // Without rewinding, the top level's variable stays.
  ASSERT_TRUE(engine.call_fn_with_options(CallFnOptions{true, false}, scope, ast, "f", {}).has_value());
  EXPECT_EQ(scope.get("added")->as_int(), 1);
}

TEST(CallFn, AFunctionCalledWithTheWrongArgumentCountIsNotFoundAndTheTextBeginsWithItsName) {
  Engine engine;
  AST ast = compiled(engine, "fn apply(map, p) { }");
  Scope scope;
  auto r = engine.call_fn_with_options(CallFnOptions{}, scope, ast, "apply", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, EvalErrorKind::FunctionNotFound);
  EXPECT_EQ(r.error().message.rfind("apply", 0), 0u) << r.error().message;
  EXPECT_EQ(r.error().to_string(), "Function not found: apply ()");
  // A missing helper inside the function is reported inside the call, with the helper's name.
  AST helper = compiled(engine, "fn meta() { meta_helper() }");
  auto inner = engine.call_fn_with_options(CallFnOptions{}, scope, helper, "meta", {});
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error().kind, EvalErrorKind::InFunctionCall);
  EXPECT_EQ(inner.error().inner->message, "meta_helper ()");
}

TEST(CallFn, AnErrorInsideTheFunctionCarriesItsNameAndTheInnerError) {
  Engine engine;
  AST ast = compiled(engine, "fn params() {\n  let list = [];\n  list[3]\n}");
  Scope scope;
  auto r = engine.call_fn_with_options(CallFnOptions{}, scope, ast, "params", {});
  ASSERT_FALSE(r.has_value());
  const EvalError& e = r.error();
  EXPECT_EQ(e.kind, EvalErrorKind::InFunctionCall);
  EXPECT_EQ(e.fn_name, "params");
  ASSERT_TRUE(e.inner);
  EXPECT_EQ(e.inner->kind, EvalErrorKind::ArrayBounds);
  EXPECT_EQ(e.to_string(), "Error in call to function 'params': Array index out of bounds: 3 (length 0) (line 3, position 7)");
}

TEST(CallFn, AResultOfAnotherTypeGivesTheMismatchText) {
  Engine engine;
  AST ast = compiled(engine, "fn meta() { 42 }\nfn outputs() { [] }");
  Scope scope;
  auto r = require_type(engine.call_fn_with_options(CallFnOptions{}, scope, ast, "meta", {}), Tag::Map);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, EvalErrorKind::MismatchOutputType);
  EXPECT_EQ(r.error().to_string(), "Output type incorrect: i64 (expecting map)");
  EXPECT_TRUE(require_type(engine.call_fn_with_options(CallFnOptions{}, scope, ast, "outputs", {}), Tag::Array).has_value());
}

TEST(CallFn, ArgumentsOfHostTypesReachTheFunction) {
  struct Handle {
    INT id = 0;
  };
  Engine engine;
  engine.register_type_with_name<Handle>("Map");
  engine.register_fn("id", [](Handle& h) { return h.id; });
  AST ast = compiled(engine, "fn apply(map, p) { if type_of(map) != \"Map\" { throw \"wrong\"; } p.out = map.id(); }");
  Scope scope;
  Map p;
  auto r = engine.call_fn_with_options(CallFnOptions{}, scope, ast, "apply", {engine.make_value(Handle{7}), Dynamic(p)});
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_TRUE(r.value().is_unit());
}

TEST(Positions, FormatAsTheLogShowsThem) {
  const std::pair<Position, const char*> cases[] = {
      {{3, 5}, "3:5"}, {{3, 0}, "3"}, {{0, 0}, "none"}, {{0, 7}, "none"}, {{120, 44}, "120:44"}};
  for (const auto& [pos, text] : cases) EXPECT_EQ(format_position(pos), text);
}

TEST(Positions, PrintAndDebugReachTheHostWithTheCallsPositionAndSource) {
  Engine engine;
  std::vector<std::string> log;
  engine.on_print([&](std::string_view s) { log.push_back("print " + std::string(s)); });
  engine.on_debug([&](std::string_view s, std::string_view source, Position p) {
    log.push_back("debug " + std::string(s) + " @ " + format_position(p) + " in " + std::string(source));
  });
  AST ast = compiled(engine, "fn f(x) {\n    debug(x);\n}\nprint(1 + 1);\n\n  f(#{a: \"b\"});\ndebug('c')");
  ast.set_source("tool.rhai");
  ASSERT_TRUE(engine.run_ast(ast).has_value());
  EXPECT_EQ(log, (std::vector<std::string>{"print 2", "debug #{\"a\": \"b\"} @ 2:5 in tool.rhai", "debug 'c' @ 7:1 in tool.rhai"}));
}

class ScriptsFolder : public ::testing::Test {
 protected:
  ScriptsFolder() {
    std::filesystem::create_directories(dir.path() / "scripts" / "lib");
    write("scripts/helpers.rhai", "export const STEP = 4;\nfn twice(x) { x * 2 }");
    write("scripts/lib/noise.rhai", "fn amp() { 3 }");
    write("secret.rhai", "fn leak() { 1 }");
    engine.set_module_resolver(ScriptsFolderResolver(dir.path() / "scripts"));
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir.path() / name) << text; }

  test::TempDir dir;
  Engine engine;
};

TEST_F(ScriptsFolder, ImportsFindScriptsOfTheFolderByPlainRelativeNames) {
  const std::pair<const char*, INT> cases[] = {
      {"import \"helpers\" as h; h::twice(h::STEP)", 8},
      {"import \"helpers.rhai\" as h; h::twice(1)", 2},
      {"import \"lib/noise\" as n; n::amp()", 3},
  };
  for (const auto& [script, value] : cases) {
    auto r = engine.eval(script);
    ASSERT_TRUE(r.has_value()) << script << ": " << r.error().to_string();
    EXPECT_EQ(r.value().as_int(), value) << script;
  }
}

TEST_F(ScriptsFolder, NamesLeadingOutOfTheFolderAreModulesNotFound) {
  std::error_code ec;
  std::filesystem::create_symlink(dir.path() / "secret.rhai", dir.path() / "scripts" / "link.rhai", ec);
  const std::string names[] = {"../secret", "/abs", (dir.path() / "secret").string(), "a/../../secret", "lib/../helpers", "./helpers",
                               "lib//noise", "", "lib\\noise", "missing", "lib", "link"};
  for (const std::string& name : names) {
    if (name == "link" && ec) continue;  // no symbolic links on this file system
    auto r = engine.eval("import \"" + name + "\" as m; 1");
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().kind, EvalErrorKind::ModuleNotFound) << name << ": " << r.error().to_string();
  }
}

TEST(Threads, TwoEnginesRunScriptsAtOnceWithoutInterference) {
  // Each thread builds its engine, registers its own function and runs a script that uses the
  // standard library, closures and strings; the results must be each thread's own.
  auto work = [](INT seed, std::string& result) {
    Engine engine;
    engine.register_fn("seed", [seed] { return seed; });
    std::string log;
    engine.on_print([&](std::string_view s) { log += s; });
    auto r = engine.eval(R"(
      let total = 0;
      for round in 0..200 {
        let a = [];
        for x in range(0, 50) { a.push(x); }
        a = a.map(|x| x * seed()).filter(|x| x % 3 == 0);
        total += a.reduce(|s, x| s + x, 0);
        let m = #{ key: `v${round}` };
        m.mixin(#{ other: seed() });
        if m.keys().len() != 2 { throw "keys"; }
      }
      print(`seed ${seed()}`);
      total
    )");
    result = r ? std::to_string(r.value().as_int()) + " " + log : r.error().to_string();
  };
  // The same sums computed here: x * seed over 0..50, the multiples of 3, two hundred times.
  auto expected = [](INT seed) {
    INT sum = 0;
    for (INT x = 0; x < 50; ++x)
      if ((x * seed) % 3 == 0) sum += x * seed;
    return std::to_string(sum * 200) + " seed " + std::to_string(seed);
  };
  std::string first;
  std::string second;
  std::thread a(work, 7, std::ref(first));
  std::thread b(work, 11, std::ref(second));
  a.join();
  b.join();
  EXPECT_EQ(first, expected(7));
  EXPECT_EQ(second, expected(11));
}

}  // namespace
}  // namespace quarrend::scripting::rhai

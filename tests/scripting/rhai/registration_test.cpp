// Host functions and types as scripts see them: a small grid type registered the way the map
// API registers its types, with methods, overloads, properties, an indexer and operators.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "scripting/rhai/engine.hpp"

namespace quarrend::scripting::rhai {
namespace {

struct Grid {
  INT width = 0;
  INT height = 0;
  std::vector<FLOAT> cells;
  std::string label;
  FLOAT at(INT x, INT z) const { return x < 0 || z < 0 || x >= width || z >= height ? 0.0 : cells[static_cast<size_t>(x + z * width)]; }
  void put(INT x, INT z, FLOAT v) {
    if (x >= 0 && z >= 0 && x < width && z < height) cells[static_cast<size_t>(x + z * width)] = v;
  }
};

EvalError runtime_error(const std::string& text) {
  EvalError e;
  e.kind = EvalErrorKind::Runtime;
  e.value = Dynamic(text);
  return e;
}

// An engine with the grid type and its functions.
class Registration : public ::testing::Test {
 protected:
  Registration() {
    engine.register_type_with_name<Grid>("Grid");
    engine.register_fn("new_grid", [](INT w, INT h) { return Grid{w, h, std::vector<FLOAT>(static_cast<size_t>(w * h)), ""}; });
    engine.register_fn("get", [](Grid& g, INT x, INT z) { return g.at(x, z); });
    // Two overloads of one name: a float value and an integer value.
    engine.register_fn("set", [](Grid& g, INT x, INT z, FLOAT v) { g.put(x, z, v); });
    engine.register_fn("set", [](Grid& g, INT x, INT z, INT v) { g.put(x, z, static_cast<FLOAT>(v) + 0.5); });
    // Overloads by argument count.
    engine.register_fn("total", [](Grid& g) {
      FLOAT sum = 0;
      for (FLOAT v : g.cells) sum += v;
      return sum;
    });
    engine.register_fn("total", [](Grid& g, FLOAT scale) {
      FLOAT sum = 0;
      for (FLOAT v : g.cells) sum += v * scale;
      return sum;
    });
    engine.register_fn("only_int", [](INT x) { return x * 2; });
    engine.register_get("width", [](const Grid& g) { return g.width; });
    engine.register_get_set("label", [](const Grid& g) { return g.label; }, [](Grid& g, const std::string& s) { g.label = s; });
    engine.register_indexer_get([](const Grid& g, INT i) -> Expected<FLOAT, EvalError> {
      if (i < 0 || i >= static_cast<INT>(g.cells.size())) return runtime_error("cell " + std::to_string(i) + " outside the grid");
      return g.cells[static_cast<size_t>(i)];
    });
    engine.register_indexer_set([](Grid& g, INT i, FLOAT v) {
      if (i >= 0 && i < static_cast<INT>(g.cells.size())) g.cells[static_cast<size_t>(i)] = v;
    });
    engine.register_fn("+", [](const Grid& a, const Grid& b) {
      Grid sum = a;
      for (size_t i = 0; i < sum.cells.size() && i < b.cells.size(); ++i) sum.cells[i] += b.cells[i];
      return sum;
    });
    engine.register_fn("==", [](const Grid& a, const Grid& b) { return a.cells == b.cells; });
    engine.register_fn("fail_if", [](bool fail) -> Expected<Unit, EvalError> {
      if (fail) return runtime_error("asked to fail");
      return Unit{};
    });
    engine.register_fn("boom", [](INT) -> INT { throw std::runtime_error("native failure"); });
  }

  // "type value" of the result, or "error Kind: text".
  std::string run(const std::string& script) {
    auto r = engine.eval(script);
    if (!r) return std::string("error ") + kind_name(r.error().root().kind) + ": " + r.error().root().to_string();
    return r.value().type_name() + " " + r.value().to_debug();
  }

  Engine engine;
};

struct Case {
  const char* script;
  const char* expected;
};

TEST_F(Registration, ScriptsCallHostFunctionsAsFunctionsAndMethods) {
  const Case cases[] = {
      {"let g = new_grid(2, 2); type_of(g)", "string \"Grid\""},
      {"let g = new_grid(2, 2); g.type_of()", "string \"Grid\""},
      // A method changes its receiver in place; a plain call with the variable does the same.
      {"let g = new_grid(2, 2); g.set(1, 1, 2.5); g.get(1, 1)", "f64 2.5"},
      {"let g = new_grid(2, 2); set(g, 1, 0, 4.0); get(g, 1, 0)", "f64 4.0"},
      // The overload is chosen by the value's type.
      {"let g = new_grid(2, 2); g.set(0, 0, 3); g.get(0, 0)", "f64 3.5"},
      // ... and by the argument count.
      {"let g = new_grid(2, 1); g.set(0, 0, 1.0); g.set(1, 0, 2.0); [g.total(), g.total(2.0)]", "array [3.0, 6.0]"},
      // Values stay independent: a copy changed leaves the original as it was.
      {"let g = new_grid(1, 1); let h = g; h.set(0, 0, 9.0); [g.get(0, 0), h.get(0, 0)]", "array [0.0, 9.0]"},
      {"let g = new_grid(3, 2); g.width", "i64 3"},
      {"let g = new_grid(1, 1); g.label = \"hills\"; g.label", "string \"hills\""},
      {"let g = new_grid(1, 1); g.label = \"a\"; g.label += \"b\"; g.label", "string \"ab\""},
      {"let g = new_grid(2, 1); g[1] = 7.0; g[1] + g[0]", "f64 7.0"},
      {"let a = new_grid(1, 1); a.set(0, 0, 1.0); let b = a; b.set(0, 0, 2.0); let c = a + b; c.get(0, 0)", "f64 3.0"},
      {"let a = new_grid(1, 1); let b = new_grid(1, 1); [a == b, a != b]", "array [true, false]"},
      {"fail_if(false)", "() ()"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(Registration, DispatchIsExactAndAMissRaisesTheSignature) {
  const Case cases[] = {
      // A float argument never reaches an integer parameter, nor the reverse.
      {"only_int(1.5)", "error FunctionNotFound: Function not found: only_int (f64) (line 1, position 1)"},
      {"let g = new_grid(2, 2); g.get(1.5, 0)", "error FunctionNotFound: Function not found: get (Grid, f64, i64) (line 1, position 27)"},
      {"let g = new_grid(2, 2); g.total(2)", "error FunctionNotFound: Function not found: total (Grid, i64) (line 1, position 27)"},
      {"let g = new_grid(2, 2); g.depth", "error PropertyNotFound: Property not found: depth (Grid) (line 1, position 27)"},
      {"let g = new_grid(2, 2); g[9]", "error Runtime: Runtime error: cell 9 outside the grid (line 1, position 26)"},
      {"fail_if(true)", "error Runtime: Runtime error: asked to fail (line 1, position 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(Registration, AnExceptionInANativeFunctionIsAnErrorOfItsCall) {
  auto r = engine.eval("let x = 1;\nx + boom(2)");
  ASSERT_FALSE(r.has_value());
  const EvalError& e = r.error();
  EXPECT_EQ(e.kind, EvalErrorKind::InFunctionCall);
  EXPECT_EQ(e.fn_name, "boom");
  ASSERT_TRUE(e.inner);
  EXPECT_EQ(e.inner->kind, EvalErrorKind::Runtime);
  EXPECT_EQ(e.to_string(), "Error in call to function 'boom' (line 2, position 5): Runtime error: native failure (line 2, position 5)");
  // The script can catch it like any error of a call.
  EXPECT_EQ(run("try { boom(1) } catch (e) { \"caught\" }"), "string \"caught\"");
}

TEST_F(Registration, HostValuesPassInAndOutOfScripts) {
  Scope scope;
  scope.push("grid", engine.make_value(Grid{2, 1, {1.0, 2.0}, "start"}));
  auto r = engine.eval_with_scope(scope, "grid.set(0, 0, 5.0); grid.label = \"done\"; grid.total()");
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r.value().as_float(), 7.0);
  Dynamic back = *scope.get("grid");
  ASSERT_TRUE(back.is_custom());
  EXPECT_EQ(back.custom_ref().type_key(), custom_type_key<Grid>());
  const Grid& grid = static_cast<const CustomBox<Grid>&>(back.custom_ref()).value;
  EXPECT_EQ(grid.cells, (std::vector<FLOAT>{5.0, 2.0}));
  EXPECT_EQ(grid.label, "done");
}

TEST_F(Registration, ALaterRegistrationOfTheSameSignatureReplacesTheFirst) {
  EXPECT_EQ(run("only_int(4)"), "i64 8");
  engine.register_fn("only_int", [](INT x) { return x * 3; });
  // The call site found the first function before; it must see the replacement.
  auto ast = engine.compile("only_int(4)");
  ASSERT_TRUE(ast.has_value());
  EXPECT_EQ(engine.eval_ast(ast.value()).value().as_int(), 12);
  engine.register_fn("only_int", [](INT x) { return x * 4; });
  EXPECT_EQ(engine.eval_ast(ast.value()).value().as_int(), 16);
}

// A call site remembers the function it found; each later run must still pick what a fresh
// look-up would, as argument types change and functions are registered between runs.
TEST_F(Registration, ACallSiteFindsTheFunctionAFreshLookUpWouldFind) {
  engine.register_fn("describe", [](Dynamic) { return std::string("any"); });
  engine.register_fn("describe", [](INT) { return std::string("int"); });
  engine.register_fn("describe", [](Grid&) { return std::string("grid"); });
  engine.register_fn("describe", [](Grid&, Dynamic) { return std::string("grid+any"); });
  engine.register_fn("describe", [](Grid&, FLOAT) { return std::string("grid+float"); });
  const Case cases[] = {
      // One call site meets values of other types: an exact overload wins over the catch-all
      // whichever of them the site used before.
      {"let out = []; for v in [1, \"a\", 2, 2.5, 3] { out.push(describe(v)); } out",
       "array [\"int\", \"any\", \"int\", \"any\", \"int\"]"},
      {"let out = []; for v in [\"a\", 1] { out.push(v.describe()); } out", "array [\"any\", \"int\"]"},
      {"let g = new_grid(1, 1); let out = []; for v in [1.5, 1, 2.5, ()] { out.push(g.describe(v)); } out",
       "array [\"grid+float\", \"grid+any\", \"grid+float\", \"grid+any\"]"},
      {"let g = new_grid(1, 1); let out = []; for v in [g, 1, g] { out.push(v.describe()); } out",
       "array [\"grid\", \"int\", \"grid\"]"},
      // The same site calls the float or the integer overload of a method as the value changes.
      {"let g = new_grid(1, 1); let out = []; for v in [1.0, 1, 2.0] { g.set(0, 0, v); out.push(g.get(0, 0)); } out",
       "array [1.0, 1.5, 2.0]"},
      // A site that fails for one type still works for the next.
      {"let out = []; for v in [2, 1.5, 3] { try { out.push(only_int(v)); } catch { out.push(\"none\"); } } out",
       "array [4, \"none\", 6]"},
      {"let g = new_grid(1, 1); let out = []; for v in [1, 1.5, 2] { try { out.push(g.total(v)); } catch { out.push(\"none\"); } } out",
       "array [\"none\", 0.0, \"none\"]"},
      // A script function of the name, with that argument count (the receiver being `this`),
      // comes before a native one.
      {"fn describe(x) { \"script\" } let out = []; for v in [1, \"a\"] { out.push(describe(v)); out.push(v.describe()); } out",
       "array [\"script\", \"int\", \"script\", \"any\"]"},
      {"fn describe() { `method ${this}` } let out = []; for v in [1, \"a\"] { out.push(describe(v)); out.push(v.describe()); } out",
       "array [\"int\", \"method 1\", \"any\", \"method a\"]"},
      // A site that called a grid's native method meets a map whose property of that name is a
      // function: the map's own function comes first.
      {"let g = new_grid(1, 1); let out = []; for v in [g, #{ describe: || \"map\" }, g] { out.push(v.describe()); } out",
       "array [\"grid\", \"map\", \"grid\"]"},
      // The receiver becomes shared (a closure captured it) after the site's first runs: the
      // method still changes the one grid every holder sees.
      {"let g = new_grid(1, 1); let out = []; for i in 0..3 { if i == 1 { let f = || g.total(); } g.set(0, 0, 1.0 + i); out.push(g.get(0, 0)); } out",
       "array [1.0, 2.0, 3.0]"},
      // A variable handed first to a native function is the function's own receiver, at a site
      // that found the function before as at a new one.
      {"let a = []; for i in 0..3 { push(a, i); } a", "array [0, 1, 2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// A site that called a method on a variable calls it on a constant of the same type later: the
// method works on a copy, and the constant keeps its value.
TEST_F(Registration, AMethodSiteKeepsAConstantReceiverUnchanged) {
  auto ast = engine.compile("g.set(0, 0, 5.0); g.get(0, 0)");
  ASSERT_TRUE(ast.has_value());
  Scope variable;
  variable.push("g", engine.make_value(Grid{1, 1, {1.0}, ""}));
  auto first = engine.eval_ast_with_scope(variable, ast.value());
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  EXPECT_EQ(first.value().as_float(), 5.0);
  Scope constant;
  constant.push_constant("g", engine.make_value(Grid{1, 1, {1.0}, ""}));
  auto second = engine.eval_ast_with_scope(constant, ast.value());
  ASSERT_TRUE(second.has_value()) << second.error().to_string();
  EXPECT_EQ(second.value().as_float(), 1.0);
}

// A method site that found its function before hands it the arguments' variables themselves only
// when the function merely reads them: each variable keeps its value through functions that
// change or take their later arguments, and one that is the receiver too reads as it was before
// the call.
TEST_F(Registration, AMethodSiteLeavesItsArgumentVariablesAsTheyWere) {
  engine.register_fn("scribble", [](INT, Array& a) { a.push_back(Dynamic(INT{1})); });
  engine.register_fn("take", {Tag::Int, Tag::String}, [](NativeCallContext&, Dynamic** args, size_t) -> Expected<Dynamic, EvalError> {
    Dynamic taken = std::move(*args[1]);
    return taken;
  });
  engine.register_fn("grow", [](Array& a, const Array& more) {
    for (const Dynamic& v : more) a.push_back(v);
  });
  engine.register_fn("plus", [](INT a, INT b) { return a + b; });
  const Case cases[] = {
      {"let a = []; let x = 1; for i in 0..3 { x.scribble(a); } a", "array []"},
      {"let s = \"kept\"; let x = 1; let out = []; for i in 0..3 { out.push(x.take(s)); } [s, out]",
       "array [\"kept\", [\"kept\", \"kept\", \"kept\"]]"},
      {"let a = [1]; for i in 0..3 { a.grow(a); } a.len()", "i64 8"},
      {"let x = 2; let t = 0; for i in 0..3 { t += x.plus(i); t += x.plus(x); } t", "i64 21"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// A method site whose arguments are all plain variables and constants keeps where it read them:
// it must still read the variable each name means on every run — after shadowing in nested
// blocks, at every depth of a recursion and from callers at other depths, once the arguments'
// types change, once `eval` declared a variable of the name, and once a closure shares the
// receiver.
TEST_F(Registration, AMethodSiteReadsTheVariablesItsNamesMeanOnEveryRun) {
  const Case cases[] = {
      {"let g = new_grid(3, 1); for i in 0..3 { let v = 1.0 * i; { let v = v + 10.0; g.set(i, 0, v); } } [g.get(0, 0), g.get(1, 0), g.get(2, 0)]",
       "array [10.0, 11.0, 12.0]"},
      {"fn fill(g, n) { if n == 0 { return g; } let k = n - 1; let v = 1.0 * n; g.set(k, 0, v); fill(g, k) } let g = fill(new_grid(3, 1), 3); [g.get(0, 0), g.get(1, 0), g.get(2, 0)]",
       "array [1.0, 2.0, 3.0]"},
      {"fn put(g, x, v) { g.set(x, 0, v); g } let g = new_grid(2, 1); g = put(g, 0, 1.5); { let pad = 0; g = put(g, 1, 2.5); } [g.get(0, 0), g.get(1, 0)]",
       "array [1.5, 2.5]"},
      {"let g = new_grid(1, 1); let out = []; for v in [1.0, 2, 3.0] { let w = v; g.set(0, 0, w); out.push(g.get(0, 0)); } out",
       "array [1.0, 2.5, 3.0]"},
      {"let g = new_grid(2, 1); for i in 0..2 { let v = 4.0; eval(if i == 1 { \"let v = 8.0\" } else { \"\" }); g.set(i, 0, v); } [g.get(0, 0), g.get(1, 0)]",
       "array [4.0, 8.0]"},
      {"let g = new_grid(1, 1); let out = []; for i in 0..3 { if i == 1 { let f = || g.total(); } let v = 1.0 * i; g.set(0, 0, v); out.push(g.get(0, 0)); } out",
       "array [0.0, 1.0, 2.0]"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// One program run in evaluations of their own, each with a scope of its own (the same size, and
// made where the last one was): the site reads each evaluation's variables, never another's.
TEST_F(Registration, AMethodSiteReadsEachEvaluationsOwnScope) {
  auto ast = engine.compile("fn run(g, v) { let x = 0; g.set(x, 0, v); g.get(x, 0) }");
  ASSERT_TRUE(ast.has_value());
  for (int run = 0; run < 4; ++run) {
    Scope scope;
    for (int i = 0; i < run % 2 + 1; ++i) scope.push("pad" + std::to_string(i), INT{i});
    const FLOAT v = 1.5 + run;
    auto r = engine.call_fn(scope, ast.value(), "run", {engine.make_value(Grid{1, 1, {0.0}, ""}), Dynamic(v)});
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r.value().as_float(), v);
  }
}

// A loop whose body is one method call makes its later passes through what the earlier ones
// read: each pass must still call the function a fresh look-up would find once the function
// changed its receiver's type, once a callback ran script code, when the loop's items change
// type, and must fail, and stop at the size limits, where the general call would.
TEST_F(Registration, ALoopOfOneMethodCallCallsWhatEachPassWouldFind) {
  std::vector<std::string> calls;
  // From the fifth pass on (a site has its plan by the third) the receiver is a string.
  engine.register_fn("turn", [&](Dynamic& self, INT i) {
    calls.push_back("any");
    if (i == 4) self = Dynamic(std::string("text"));
  });
  engine.register_fn("turn", [&](const std::string&, INT) { calls.push_back("string"); });
  engine.register_fn("apply", [](NativeCallContext& ctx, Dynamic& self, const FnPtr& f) -> Expected<Unit, EvalError> {
    auto r = ctx.call_fn_ptr_with_this(f, self, {});
    if (!r) return std::move(r).error();
    return Unit{};
  });
  engine.register_fn("check", [](Grid& g, INT i) -> Expected<Unit, EvalError> {
    if (i == 6) return runtime_error("cell " + std::to_string(i) + " refused");
    g.put(i, 0, 1.0);
    return Unit{};
  });
  const Case cases[] = {
      {"let v = 0; for i in 0..8 { v.turn(i) } v", "string \"text\""},
      // A callback changes the receiver through `this`, an integer and then a string.
      {"fn bump() { if this == 3 { this = \"three\" } else { this += 1 } } let n = 0; let f = Fn(\"bump\"); for i in 0..6 { n.apply(f) } n",
       "string \"three11\""},
      // Items of other types than the pass before, read as an argument.
      {"let g = new_grid(7, 1); for (v, i) in [1.0, 2.0, 3.0, 4.0, 5, 6.0, 7] { g.set(i, 0, v) } g.cells()",
       "array [1.0, 2.0, 3.0, 4.0, 5.5, 6.0, 7.5]"},
      // The counter and a constant argument, over a range.
      {"let g = new_grid(6, 1); let v = 2; for i in 1..6 { g.set(i, 0, v) } g.cells()", "array [0.0, 2.5, 2.5, 2.5, 2.5, 2.5]"},
      // A failure of the seventh pass is reported as one of the first pass, at the call.
      {"let g = new_grid(8, 1);\nfor i in 0..8 {\n  g.check(i)\n}", "error Runtime: Runtime error: cell 6 refused (line 3, position 5)"},
      {"let g = new_grid(8, 1);\nfor i in 6..8 {\n  g.check(i)\n}", "error Runtime: Runtime error: cell 6 refused (line 3, position 5)"},
      {"let g = new_grid(8, 1); for i in 0..6 { g.check(i) } g.cells()", "array [1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0]"},
  };
  engine.register_fn("cells", [](Grid& g) {
    Array out;
    for (FLOAT v : g.cells) out.push_back(Dynamic(v));
    return out;
  });
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
  const std::vector<std::string> expected = {"any", "any", "any", "any", "any", "string", "string", "string"};
  EXPECT_EQ(calls, expected);
  // The receiver grows past the array limit on the pass that crosses it.
  engine.set_max_array_size(50);
  EXPECT_EQ(run("let a = []; let v = 1; for i in 0..100 { a.push(v) } a.len()").substr(0, 19), "error DataTooLarge:");
  EXPECT_EQ(run("let a = []; let v = 1; for i in 0..50 { a.push(v) } a.len()"), "i64 50");
}

TEST_F(Registration, ACallSiteSeesFunctionsRegisteredAfterItsFirstRun) {
  auto ast = engine.compile("let g = new_grid(1, 1); [label_of(g), g.label_of(), describe_all(7)]");
  ASSERT_TRUE(ast.has_value());
  auto first = engine.eval_ast(ast.value());
  ASSERT_TRUE(first.has_value() == false);
  // The functions the sites missed, then a catch-all they find, then exact overloads beside it.
  engine.register_fn("label_of", [](Dynamic) { return std::string("any"); });
  engine.register_fn("describe_all", [](Dynamic) { return std::string("any"); });
  EXPECT_EQ(engine.eval_ast(ast.value()).value().to_debug(), "[\"any\", \"any\", \"any\"]");
  engine.register_fn("label_of", [](Grid&) { return std::string("grid"); });
  engine.register_fn("describe_all", [](INT) { return std::string("int"); });
  EXPECT_EQ(engine.eval_ast(ast.value()).value().to_debug(), "[\"grid\", \"grid\", \"int\"]");
  // A replacement of the same signature is seen too.
  engine.register_fn("label_of", [](Grid&) { return std::string("grid 2"); });
  EXPECT_EQ(engine.eval_ast(ast.value()).value().to_debug(), "[\"grid 2\", \"grid 2\", \"int\"]");
  // The same program on another engine calls that engine's functions.
  Engine other;
  other.register_type_with_name<Grid>("Grid");
  other.register_fn("new_grid", [](INT w, INT h) { return Grid{w, h, std::vector<FLOAT>(static_cast<size_t>(w * h)), ""}; });
  other.register_fn("label_of", [](Grid&) { return std::string("other"); });
  other.register_fn("describe_all", [](INT) { return std::string("other int"); });
  EXPECT_EQ(other.eval_ast(ast.value()).value().to_debug(), "[\"other\", \"other\", \"other int\"]");
  EXPECT_EQ(engine.eval_ast(ast.value()).value().to_debug(), "[\"grid 2\", \"grid 2\", \"int\"]");
}

// Host values inside host values, as a survey holding a point, a grid and marks: chains of
// properties and indexes write back through every setter on the way, a type's own `+=` changes
// its value in place, and `for` walks host types that registered an iterator.
struct Point {
  INT x = 0;
  INT z = 0;
  INT in_place_adds = 0;  // counts the calls of `+=`, which `+` never makes
};
struct Survey {
  Point origin;
  Point corner;  // read-only: a getter without a setter
  Grid grid;
  Array marks;
  std::vector<Point> stakes;
};
struct Path {
  std::vector<INT> steps;
  auto begin() const { return steps.begin(); }
  auto end() const { return steps.end(); }
};
struct Faulty {};

class HostValues : public ::testing::Test {
 protected:
  HostValues() {
    engine.register_type_with_name<Point>("Point");
    engine.register_type_with_name<Survey>("Survey");
    engine.register_type_with_name<Grid>("Grid");
    engine.register_type_with_name<Path>("Path");
    engine.register_type_with_name<Faulty>("Faulty");
    engine.register_fn("point", [](INT x, INT z) { return Point{x, z, 0}; });
    engine.register_get_set("x", [](const Point& p) { return p.x; }, [](Point& p, INT v) { p.x = v; });
    engine.register_get_set("z", [](const Point& p) { return p.z; }, [](Point& p, INT v) { p.z = v; });
    engine.register_get("adds", [](const Point& p) { return p.in_place_adds; });
    engine.register_fn("shift", [](Point& p, INT dx, INT dz) {
      p.x += dx;
      p.z += dz;
    });
    engine.register_fn("+", [](const Point& a, const Point& b) { return Point{a.x + b.x, a.z + b.z, a.in_place_adds}; });
    engine.register_fn("+=", [](Point& a, const Point& b) {
      a.x += b.x;
      a.z += b.z;
      ++a.in_place_adds;
    });
    engine.register_fn("*=", [](Point& a, INT k) {
      a.x *= k;
      a.z *= k;
    });
    engine.register_fn("survey", [] {
      Survey s;
      s.corner = Point{7, 7, 0};
      s.grid = Grid{2, 1, {0.0, 0.0}, ""};
      s.stakes = {Point{1, 0, 0}, Point{2, 0, 0}};
      return s;
    });
    engine.register_get_set("origin", [](const Survey& s) { return s.origin; }, [](Survey& s, Point p) { s.origin = p; });
    engine.register_get("corner", [](const Survey& s) { return s.corner; });
    engine.register_get_set("grid", [](const Survey& s) { return s.grid; }, [](Survey& s, Grid g) { s.grid = std::move(g); });
    engine.register_get_set("marks", [](const Survey& s) { return s.marks; }, [](Survey& s, const Array& a) { s.marks = a; });
    engine.register_indexer_get([](const Survey& s, INT i) -> Expected<Point, EvalError> {
      if (i < 0 || i >= static_cast<INT>(s.stakes.size())) return runtime_error("no stake " + std::to_string(i));
      return s.stakes[static_cast<size_t>(i)];
    });
    engine.register_indexer_set([](Survey& s, INT i, Point p) { s.stakes.at(static_cast<size_t>(i)) = p; });
    engine.register_get_set("label", [](const Grid& g) { return g.label; }, [](Grid& g, const std::string& t) { g.label = t; });
    engine.register_fn("set", [](Grid& g, INT x, INT z, FLOAT v) { g.put(x, z, v); });
    engine.register_fn("get", [](Grid& g, INT x, INT z) { return g.at(x, z); });
    engine.register_indexer_get([](const Grid& g, INT i) { return g.cells.at(static_cast<size_t>(i)); });
    engine.register_indexer_set([](Grid& g, INT i, FLOAT v) { g.cells.at(static_cast<size_t>(i)) = v; });
    engine.register_fn("path", [](INT n) {
      Path p;
      for (INT i = 1; i <= n; ++i) p.steps.push_back(i * 10);
      return p;
    });
    engine.register_iterator<Path>();
    // A survey walks its stakes, host values themselves.
    engine.register_iterator<Survey>([](const Engine& e, const Survey& s) -> HostIterator {
      return [&e, &s, i = size_t{0}]() mutable -> std::optional<Dynamic> {
        if (i == s.stakes.size()) return std::nullopt;
        return e.make_value(s.stakes[i++]);
      };
    });
    engine.register_fn("faulty", [] { return Faulty{}; });
    engine.register_iterator<Faulty>([](const Faulty&) -> HostIterator {
      return []() -> std::optional<Dynamic> { throw std::runtime_error("sensor lost"); };
    });
  }

  std::string run(const std::string& script) {
    auto r = engine.eval(script);
    if (!r) return std::string("error ") + kind_name(r.error().root().kind) + ": " + r.error().root().to_string();
    return r.value().type_name() + " " + r.value().to_debug();
  }

  Engine engine;
};

TEST_F(HostValues, ChainsOfPropertiesAndIndexesWriteBackThroughEverySetter) {
  const Case cases[] = {
      {"let s = survey(); s.origin.x = 5; [s.origin.x, s.origin.z]", "array [5, 0]"},
      {"let s = survey(); s.origin.z = 2; s.origin.z += 3; s.origin.z", "i64 5"},
      // A method on a property's value changes the owner's property.
      {"let s = survey(); s.origin.shift(1, 2); s.grid.set(1, 0, 2.5); [s.origin.x, s.origin.z, s.grid.get(1, 0)]",
       "array [1, 2, 2.5]"},
      // Three levels: a host property, then a host indexer or an array, then a property.
      {"let s = survey(); s.grid.label = \"north\"; s.grid[1] = 4.0; s.grid[1] += 0.5; [s.grid.label, s.grid[1]]",
       "array [\"north\", 4.5]"},
      {"let s = survey(); s.marks = [point(0, 0)]; s.marks[0].x = 9; s.marks[0].x", "i64 9"},
      {"let s = survey(); s[1].z = 6; s[1].shift(1, 0); [s[1].x, s[1].z, s[0].z]", "array [3, 6, 0]"},
      {"let m = #{s: survey()}; m.s.origin.x = 4; m.s.grid.label = \"m\"; [m.s.origin.x, m.s.grid.label]", "array [4, \"m\"]"},
      // A property without a setter keeps its value; a constant refuses the write.
      {"let s = survey(); s.corner.x = 1; s.corner.x", "i64 7"},
      {"const S = survey(); S.origin.x = 1", "error AssignmentToConstant: Cannot modify constant: S (line 1, position 21)"},
      {"let s = survey(); s.height.x = 1", "error PropertyNotFound: Property not found: height (Survey) (line 1, position 21)"},
      // The chain is read once: a property read that fails stops before any write.
      {"let s = survey(); s[5].x = 1", "error Runtime: Runtime error: no stake 5 (line 1, position 20)"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(HostValues, ARegisteredCompoundOperatorChangesTheValueInPlace) {
  const Case cases[] = {
      {"let p = point(1, 2); p += point(3, 4); [p.x, p.z, p.adds]", "array [4, 6, 1]"},
      // `a = a + b` is the binary operator, which never calls `+=`.
      {"let p = point(1, 2); p = p + point(3, 4); [p.x, p.adds]", "array [4, 0]"},
      {"let p = point(1, 2); p *= 3; [p.x, p.z]", "array [3, 6]"},
      // Through a property, an array element and a map entry.
      {"let s = survey(); s.origin += point(2, 0); s.origin += point(1, 1); [s.origin.x, s.origin.adds]", "array [3, 2]"},
      {"let a = [point(0, 0)]; a[0] += point(2, 0); let m = #{p: point(0, 0)}; m.p += point(0, 5); [a[0].x, a[0].adds, m.p.z, m.p.adds]",
       "array [2, 1, 5, 1]"},
      // Without `-=`, the binary operator is looked for, and missing.
      {"let p = point(1, 2); p -= point(1, 1)", "error FunctionNotFound: Function not found: - (Point, Point) (line 1, position 24)"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(HostValues, ForWalksHostTypesThatRegisteredAnIterator) {
  const Case cases[] = {
      {"let t = 0; for v in path(4) { t += v; } t", "i64 100"},
      {"let seen = []; for (v, i) in path(3) { seen.push(`${i}:${v}`); } seen", "array [\"0:10\", \"1:20\", \"2:30\"]"},
      {"let t = 0; for v in path(100) { if v > 30 { break; } t += v; } t", "i64 60"},
      {"let n = 0; for v in path(0) { n += 1; } n", "i64 0"},
      {"let xs = []; for p in survey() { xs.push(p.x); } xs", "array [1, 2]"},
      // The loop walks the value it started with, whatever the body does to the variable.
      {"let p = path(2); let t = 0; for v in p { p = path(9); t += v; } t", "i64 30"},
      {"for v in point(1, 2) { }", "error NotIterable: Not iterable: Point (line 1, position 10)"},
      {"for v in faulty() { }", "error Runtime: Runtime error: sensor lost (line 1, position 10)"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

}  // namespace
}  // namespace quarrend::scripting::rhai

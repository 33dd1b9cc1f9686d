// Parse errors: kind and position (line, column) for a table of broken scripts; names the
// language keeps for itself are refused.
#include "scripting/rhai/parser.hpp"

#include <gtest/gtest.h>

#include "scripting/rhai/engine.hpp"

namespace quarrend::scripting::rhai {
namespace {

struct ParseCase {
  const char* script;
  ParseErrorKind kind;
  int line;
  int column;
};

const ParseCase kParseErrors[] = {
    {"let x = ;", ParseErrorKind::BadInput, 1, 9},
    {"let x = 1\nlet y = 2;", ParseErrorKind::MissingToken, 2, 1},
    {"let 5 = 1;", ParseErrorKind::VariableExpected, 1, 5},
    {"let var = 1;", ParseErrorKind::Reserved, 1, 5},
    {"let if = 1;", ParseErrorKind::Reserved, 1, 5},
    // a name needs a letter before any digit: `_`, `_1` and `__9x` are not names
    {"let _ = 1;", ParseErrorKind::VariableExpected, 1, 5},
    {"const _1 = 1;", ParseErrorKind::VariableExpected, 1, 7},
    {"fn f(a, __9x) {}", ParseErrorKind::VariableExpected, 1, 9},
    {"for _ in 0..2 {}", ParseErrorKind::VariableExpected, 1, 5},
    {"fn null() {}", ParseErrorKind::Reserved, 1, 4},
    {"let x = 1 === 1;", ParseErrorKind::Reserved, 1, 11},
    {"x++;", ParseErrorKind::Reserved, 1, 2},
    {"(1 + 2", ParseErrorKind::MissingToken, 1, 7},
    {"[1, 2", ParseErrorKind::UnexpectedEof, 1, 6},
    {"#{a: 1, a: 2}", ParseErrorKind::DuplicatedProperty, 1, 9},
    {"0x", ParseErrorKind::MalformedNumber, 1, 1},
    {"99999999999999999999", ParseErrorKind::MalformedNumber, 1, 1},
    {"  12abc", ParseErrorKind::MalformedNumber, 1, 3},
    {"\"open", ParseErrorKind::MalformedString, 1, 1},
    {"\"bad \\q\"", ParseErrorKind::MalformedString, 1, 6},
    {"''", ParseErrorKind::MalformedChar, 1, 1},
    // Texts ending inside an escape: the lexer stops at the end instead of reading past it.
    {"'\\", ParseErrorKind::MalformedString, 1, 2},
    {"\"ab\\", ParseErrorKind::MalformedString, 1, 1},
    {"'\\u12", ParseErrorKind::MalformedString, 1, 2},
    {"'ab'", ParseErrorKind::MalformedChar, 1, 1},
    {"`never closed", ParseErrorKind::MalformedString, 1, 1},
    {"/* open /* nested */", ParseErrorKind::UnexpectedEof, 1, 1},
    {"break;", ParseErrorKind::LoopBreak, 1, 1},
    {"fn f() { continue; }", ParseErrorKind::LoopBreak, 1, 10},
    {"{ fn f() {} }", ParseErrorKind::WrongFnDefinition, 1, 3},
    {"fn f(a, a) {}", ParseErrorKind::FnDuplicatedParam, 1, 9},
    {"fn f(a) {}\nfn f(b) {}", ParseErrorKind::FnDuplicatedDefinition, 2, 4},
    {"fn (a) {}", ParseErrorKind::FnMissingName, 1, 4},
    {"fn f {}", ParseErrorKind::FnMissingParams, 1, 6},
    {"1 + 2 = 3;", ParseErrorKind::AssignmentToInvalidLHS, 1, 3},
    {"f() = 1;", ParseErrorKind::AssignmentToInvalidLHS, 1, 1},
    {"switch x { _ => 1, 2 => 3 }", ParseErrorKind::WrongSwitchCase, 1, 20},
    {"switch x { y => 1 }", ParseErrorKind::WrongSwitchCase, 1, 12},
    {"switch x { 1 => 2, _ => 8, _ => 9 }", ParseErrorKind::WrongSwitchCase, 1, 28},
    {"const X = 1;\nX = 2;", ParseErrorKind::AssignmentToConstant, 2, 1},
    {"const X = 1; for i in 0..2 { X *= i; }", ParseErrorKind::AssignmentToConstant, 1, 30},
    {"let x = (); x ?? continue;", ParseErrorKind::LoopBreak, 1, 18},
    {"if x { 1 } else 2", ParseErrorKind::MissingToken, 1, 17},
    {"do { } 5", ParseErrorKind::MissingToken, 1, 8},
    {"try { } 5", ParseErrorKind::MissingToken, 1, 9},
    {"for x 0..3 { }", ParseErrorKind::MissingToken, 1, 7},
    {"let s = `a ${ 1 + } b`;", ParseErrorKind::UnexpectedEof, 1, 19},
    {"x.;", ParseErrorKind::PropertyExpected, 1, 3},
    {"let x = 1 @ 2;", ParseErrorKind::Reserved, 1, 11},
    {"let \xc3\xa9 = 1;", ParseErrorKind::BadInput, 1, 5},
    {"{ export let x = 1; }", ParseErrorKind::WrongExport, 1, 3},
    {"|| { for x in [] { |a, a| 1 } }", ParseErrorKind::FnDuplicatedParam, 1, 24},
};

class ParseErrors : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseErrors, HaveTheirKindAndPosition) {
  const ParseCase& c = GetParam();
  auto r = parse_script(c.script, {});
  ASSERT_FALSE(r.has_value()) << c.script;
  EXPECT_STREQ(kind_name(r.error().kind), kind_name(c.kind)) << c.script << ": " << r.error().to_string();
  EXPECT_EQ(r.error().position, (Position{c.line, c.column})) << c.script << ": " << r.error().to_string();
}

INSTANTIATE_TEST_SUITE_P(Language, ParseErrors, ::testing::ValuesIn(kParseErrors));

TEST(Parser, ParseErrorDisplaysMessageAndPosition) {
  auto r = parse_script("let x = 1;\nlet y = (2;", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Syntax error: Expecting ')' to close the parenthesis (line 2, position 11)");
}

struct RuntimePositionCase {
  const char* script;
  int line;
  int column;
};

// Runtime errors point at the operator, the call's name, the variable or the index bracket.
const RuntimePositionCase kRuntimePositions[] = {
    {"let a = 1;\nlet b = a +\n   \"x\" * 2;", 3, 8},
    {"let a = [1];\n  a[3]", 2, 4},
    {"\n\n    missing", 3, 5},
    {"let m = #{};\nm.f(1)", 2, 3},
    {"if true {\n  throw \"x\";\n}", 2, 3},
    {"let x = 9223372036854775807;\nx += 1;", 2, 3},
    {"let s = `${1}\n ${ nope }`;", 2, 5},
};

class RuntimePositions : public ::testing::TestWithParam<RuntimePositionCase> {};

TEST_P(RuntimePositions, PointAtTheFailingPart) {
  Engine engine;
  auto r = engine.eval(GetParam().script);
  ASSERT_FALSE(r.has_value()) << GetParam().script;
  EXPECT_EQ(r.error().position, (Position{GetParam().line, GetParam().column})) << r.error().to_string();
}

INSTANTIATE_TEST_SUITE_P(Language, RuntimePositions, ::testing::ValuesIn(kRuntimePositions));

}  // namespace
}  // namespace quarrend::scripting::rhai

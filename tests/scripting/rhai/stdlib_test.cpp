// The standard library of a default engine, one table per package: each snippet's value as
// "type debug-text", or "error Kind" for the snippets that must fail.
#include <gtest/gtest.h>

#include <string>

#include "scripting/rhai/engine.hpp"

namespace quarrend::scripting::rhai {
namespace {

struct Case {
  const char* script;
  const char* expected;
};

std::string outcome(const std::string& script) {
  Engine engine;
  auto r = engine.eval(script);
  if (!r) return std::string("error ") + kind_name(r.error().root().kind);
  return r.value().type_name() + " " + r.value().to_debug();
}

void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(outcome(c->script), c->expected) << c->script;
}

TEST(StandardLibrary, Core) {
  const Case cases[] = {
      {"type_of(1)", "string \"i64\""},
      {"type_of(1.0)", "string \"f64\""},
      {"type_of('a')", "string \"char\""},
      {"type_of(Fn(\"f\"))", "string \"Fn\""},
      {"type_of(timestamp())", "string \"timestamp\""},
      {"fn add(a, b) { a + b } let f = Fn(\"add\"); f.call(1, 2)", "i64 3"},
      {"fn add(a, b) { a + b } let f = Fn(\"add\").curry(10); call(f, 5)", "i64 15"},
      {"let f = |x| x * 2; [f.is_anonymous, Fn(\"abs\").name, Fn(\"abs\").is_anonymous]", "array [true, \"abs\", false]"},
      {"Fn(\"abs\").call(-4)", "i64 4"},
      {"fn two(a, b) { } [is_def_fn(\"two\", 2), is_def_fn(\"two\", 1), is_def_fn(\"none\", 0)]", "array [true, false, false]"},
      {"to_string(42) + to_debug(\"a\")", "string \"42\\\"a\\\"\""},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, LogicAndComparisons) {
  const Case cases[] = {
      {"[1 == 1.0, 2 > 1.5, 1 != 1, \"a\" < \"b\", 'a' < 'b']", "array [true, true, false, true, true]"},
      {"[1 == \"1\", 1 != \"1\", () == (), [1, 2] == [1, 2], #{a: 1} == #{a: 1}]", "array [false, true, true, true, true]"},
      {"[true && false, true || false, !true, true ^ true, true & false, false | true]", "array [false, true, false, false, false, true]"},
      {"let x = (); x ?? 5", "i64 5"},
      {"[1 < \"a\", \"a\" >= 1]", "array [false, false]"},
      {"[1] < [2]", "error FunctionNotFound"},
      {"let n = 0.0 / 0.0; [n == n, n < 1.0, n > 1.0]", "array [false, false, false]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, ArithmeticAndBitFields) {
  const Case cases[] = {
      {"[abs(-3), sign(-8), sign(0), sign(2.5), abs(-1.5)]", "array [3, -1, 0, 1, 1.5]"},
      {"[is_odd(3), is_even(3), is_zero(0), is_zero(0.1)]", "array [true, false, true, false]"},
      {"[min(3, 9), max(3, 9), min(2.5, 1.0), max(2, 2.5), min(1.5, 1)]", "array [3, 9, 1.0, 2.5, 1.0]"},
      {"[7 / 2, -7 / 2, 7 % 3, 2 ** 10, 7.0 / 2]", "array [3, -3, 1, 1024, 3.5]"},
      {"abs(-9223372036854775807 - 1)", "error Arithmetic"},
      {"9223372036854775807 + 1", "error Arithmetic"},
      {"1 / 0", "error Arithmetic"},
      {"[0b1010.get_bit(1), 0b1010.get_bit(0), 5.get_bit(-64)]", "array [true, false, true]"},
      {"let x = 0; x.set_bit(3, true); x.set_bit(0, true); x.set_bit(3, false); x", "i64 1"},
      {"0xABCD.get_bits(4, 8)", "i64 188"},
      {"let x = 0xFF; x.set_bits(0, 4, 0); x", "i64 240"},
      {"let x = 0; set_bit(x, 2, true); x", "i64 4"},
      {"5.get_bit(64)", "error BitFieldBounds"},
      {"let n = 0; for b in 6.bits() { if b { n += 1; } } n", "i64 2"},
      {"[255.to_hex(), 5.to_binary(), 8.to_octal(), (-1).to_hex()]", "array [\"ff\", \"101\", \"10\", \"ffffffffffffffff\"]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, Math) {
  const Case cases[] = {
      {"[sqrt(16.0), floor(2.7), ceiling(2.1), round(2.5), round(-2.5), int(-2.7), abs(fraction(2.25))]",
       "array [4.0, 2.0, 3.0, 3.0, -3.0, -2.0, 0.25]"},
      {"[2.7.floor, 2.1.ceiling, 1.5.round]", "array [2.0, 3.0, 2.0]"},
      {"round(sin(PI() / 2.0) * 1000.0) + round(cos(0.0))", "f64 1001.0"},
      {"[round(atan(1.0, 1.0) * 4.0 / PI()), round(E() * 1000.0), log(1000.0), ln(1.0), exp(0.0)]", "array [1.0, 2718.0, 3.0, 0.0, 1.0]"},
      {"[hypot(3.0, 4.0), log(8.0, 2.0), to_degrees(PI()), round(to_radians(180.0) * 100.0)]", "array [5.0, 3.0, 180.0, 314.0]"},
      {"sqrt(16)", "error FunctionNotFound"},
      {"let n = sqrt(-1.0); [n.is_nan, n.is_finite, is_nan(n)]", "array [true, false, true]"},
      {"let inf = 1.0 / 0.0; [inf.is_infinite, inf > 1e308, -inf < 0.0, (inf - inf).is_nan]", "array [true, true, true, true]"},
      {"[to_int(3.9), to_int(-3.9), to_float(3), to_int(7)]", "array [3, -3, 3.0, 7]"},
      {"to_int(1e30)", "error Arithmetic"},
      {"to_int(sqrt(-1.0))", "error Arithmetic"},
      {"to_int(1.0 / 0.0)", "error Arithmetic"},
      {"[parse_int(\"42\"), parse_int(\" -17 \"), parse_int(\"ff\", 16), parse_int(\"-9223372036854775808\")]",
       "array [42, -17, 255, -9223372036854775808]"},
      {"parse_int(\"12a\")", "error Arithmetic"},
      {"parse_int(\"\")", "error Arithmetic"},
      {"parse_int(\"9223372036854775808\")", "error Arithmetic"},
      {"parse_int(\"10\", 1)", "error Arithmetic"},
      {"[parse_float(\"2.5\"), parse_float(\"-1e3\"), parse_float(\"7\"), parse_float(\"+.5\")]", "array [2.5, -1000.0, 7.0, 0.5]"},
      {"[parse_float(\"inf\").is_infinite, parse_float(\"1e999\").is_infinite, parse_float(\"-1E-999\")]", "array [true, true, -0.0]"},
      {"parse_float(\"1.2.3\")", "error Arithmetic"},
      {"parse_float(\"abc\")", "error Arithmetic"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, Strings) {
  const Case cases[] = {
      {"let s = \"héllo\"; [s.len(), s.len, s.bytes, s.is_empty(), \"\".is_empty]", "array [5, 5, 6, false, true]"},
      {"\"hello world\".sub_string(6, 5)", "string \"world\""},
      {"[\"hello\".sub_string(-3), \"hello\".sub_string(1..3), \"hello\".sub_string(1..=3)]", "array [\"llo\", \"el\", \"ell\"]"},
      {"[\"abc\".sub_string(10, 2), \"abc\".sub_string(1, 100), \"abc\".sub_string(-10, 2), \"abc\".sub_string(1, -1)]",
       "array [\"\", \"bc\", \"ab\", \"\"]"},
      {"[\"banana\".index_of(\"an\"), \"banana\".index_of(\"an\", 2), \"banana\".index_of('z'), \"héllo\".index_of('l')]",
       "array [1, 3, -1, 2]"},
      {"[\"abc\".contains(\"bc\"), \"abc\".contains('d'), \"abc\".starts_with(\"ab\"), \"abc\".ends_with(\"bc\"), \"b\" in \"abc\"]",
       "array [true, false, true, true, true]"},
      {"let s = \"a-b-c\"; s.replace(\"-\", \"+\"); s", "string \"a+b+c\""},
      {"let s = \"aXbXc\"; s.replace('X', \"\"); s.remove('c'); s", "string \"ab\""},
      {"[\"a,b,,c\".split(\",\"), \"a b  c\".split(), \"a,b,c\".split(',', 2), \"hello\".split(2), \"a,b,c\".split_rev(\",\", 2)]",
       "array [[\"a\", \"b\", \"\", \"c\"], [\"a\", \"b\", \"c\"], [\"a\", \"b,c\"], [\"he\", \"llo\"], [\"c\", \"a,b\"]]"},
      {"let s = \"  text \\t\"; s.trim(); s", "string \"text\""},
      {"[\"Straße\".to_upper(), \"ÉCOLE\".to_lower(), 'a'.to_upper(), 'Q'.to_lower()]", "array [\"STRASSE\", \"école\", 'A', 'q']"},
      {"let s = \"abc\"; s.make_upper(); s", "string \"ABC\""},
      {"let s = \"7\"; s.pad(3, '0'); let t = \"x\"; t.pad(6, \"ab\"); let u = \"long\"; u.pad(2, '-'); [s, t, u]",
       "array [\"700\", \"xababa\", \"long\"]"},
      {"let s = \"héllo\"; let c = s.pop(); let t = s.pop(2); [c, t, s]", "array ['o', \"ll\", \"hé\"]"},
      {"let s = \"\"; s.pop()", "() ()"},
      {"let s = \"abcdef\"; s.truncate(2); let t = \"abcdef\"; t.crop(2, 3); let u = \"abcdef\"; u.crop(-2); [s, t, u]",
       "array [\"ab\", \"cde\", \"ef\"]"},
      {"let s = \"héllo\"; s.set(0, 'H'); s.set(99, 'x'); [s, s.get(1), s.get(-1), s.get(10)]", "array [\"Héllo\", 'é', 'o', ()]"},
      {"\"héllo\".to_chars()", "array ['h', 'é', 'l', 'l', 'o']"},
      {"let n = 0; for c in \"abc\".chars() { n += 1; } [n, \"abcd\".chars(1, 2)]", "array [3, ['b', 'c']]"},
      {"let s = \"a\"; s += 1; s += 'b'; s += 2.5; s.append([1]); s", "string \"a1b2.5[1]\""},
      {"let x = 7; let s = `x = ${x + 1}, ${\"y\"}`; s", "string \"x = 8, y\""},
      {"[\"hi\".to_blob(), 'A'.to_int(), 66.to_char()]", "array [[6869], 65, 'B']"},
      {"(-1).to_char()", "error Arithmetic"},
      {"[min(\"b\", \"a\"), max('a', 'z')]", "array [\"a\", 'z']"},
      {"\"abc\"[5]", "error StringBounds"},
      // `-` drops every occurrence of a text or a character; `-=` changes the variable.
      {"[\"banana\" - \"an\", \"banana\" - 'a', \"héé\" - 'é', \"x\" - \"\", \"\" - \"a\"]", "array [\"ba\", \"bnn\", \"h\", \"x\", \"\"]"},
      {"let s = \"a-b-c\"; s -= '-'; let t = \"aaa\"; t -= \"aa\"; [s, t]", "array [\"abc\", \"a\"]"},
      {"\"abc\" - 1", "error FunctionNotFound"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, Arrays) {
  const Case cases[] = {
      {"let a = [1, 2]; a.push(3); a.insert(0, 0); a.insert(-1, 9); a.insert(99, 7); a", "array [0, 1, 2, 9, 3, 7]"},
      {"let a = [1, 2, 3]; let p = a.pop(); let s = a.shift(); [p, s, a]", "array [3, 1, [2]]"},
      {"let a = []; [a.pop(), a.shift(), a.remove(0), a.get(0), a.len(), a.is_empty]", "array [(), (), (), (), 0, true]"},
      {"let a = [1, 2, 3]; [a.remove(-1), a.remove(5), a]", "array [3, (), [1, 2]]"},
      {"let a = [1, 2, 3, 4, 5]; a.splice(1, 2, [\"x\"]); a", "array [1, \"x\", 4, 5]"},
      {"let a = [1, 2, 3]; a.splice(10, 1, [4]); a.splice(-10, 0, [0]); a", "array [0, 1, 2, 3, 4]"},
      {"let a = [1, 2, 3, 4]; a.splice(1..3, []); a", "array [1, 4]"},
      {"let a = [3, 1, 2]; a.reverse(); a", "array [2, 1, 3]"},
      {"let a = [3, 1, 2, 10, -5]; a.sort(); a", "array [-5, 1, 2, 3, 10]"},
      {"let a = [3, 1, 2]; a.sort_desc(); a", "array [3, 2, 1]"},
      {"let a = [\"b\", \"c\", \"a\"]; a.sort(|x, y| if x < y { 1 } else if x > y { -1 } else { 0 }); a", "array [\"c\", \"b\", \"a\"]"},
      // Mixed values sort by kind (numbers together), then within each kind.
      {"let a = [\"b\", 2, 1.5, true, (), 'c', \"a\", 1]; a.sort(); a", "array [(), true, 'c', 1, 1.5, 2, \"a\", \"b\"]"},
      {"let a = [2.5, 1, 0.0 / 0.0, -1]; a.sort(); a.len()", "i64 4"},
      {"let a = [1, 2]; a.sort(|x, y| \"no\")", "error MismatchDataType"},
      {"let a = []; a.sort(); a.reverse(); a", "array []"},
      {"[1, 2, 3].map(|x| x * 10)", "array [10, 20, 30]"},
      {"[1, 2, 3].map(|x, i| x * i)", "array [0, 2, 6]"},
      {"fn double(x) { x * 2 } [1, 2].map(Fn(\"double\"))", "array [2, 4]"},
      {"[1, 2, 3, 4].filter(|x| x % 2 == 0)", "array [2, 4]"},
      {"[1, 2, 3, 4].reduce(|sum, x| sum + x, 0)", "i64 10"},
      {"[1, 2, 3].reduce(|acc, x| if acc == () { x } else { acc * x })", "i64 6"},
      {"[].reduce(|sum, x| sum + x, 5)", "i64 5"},
      {"[\"a\", \"b\"].reduce_rev(|s, x| s + x, \"\")", "string \"ba\""},
      {"let a = [1, 2, 3]; a.for_each(|| { this *= 2; }); a", "array [2, 4, 6]"},
      {"let a = [5, 6]; a.for_each(|i| { this += i; }); a", "array [5, 7]"},
      {"[[1, 2].contains(2), [1, 2].contains(\"2\"), 2 in [1, 2], [1, 2].index_of(2), [1, 2].index_of(3)]",
       "array [true, false, true, 1, -1]"},
      {"[[1, 5, 7].index_of(|x| x > 4), [1, 5, 7].index_of(|x| x > 4, 2), [1, 5].find(|x| x > 1), [1].find(|x| x > 1)]",
       "array [1, 2, 5, ()]"},
      {"[[1, 2].some(|x| x > 1), [1, 2].all(|x| x > 1), [].some(|x| true), [].all(|x| false)]", "array [true, false, false, true]"},
      {"let a = [1, 2, 3, 4, 5]; let d = a.drain(|x| x % 2 == 1); [d, a]", "array [[1, 3, 5], [2, 4]]"},
      {"let a = [1, 2, 3, 4, 5]; let r = a.retain(|x| x > 3); [r, a]", "array [[1, 2, 3], [4, 5]]"},
      {"let a = [1, 2, 3, 4, 5]; let d = a.drain(1, 2); [d, a]", "array [[2, 3], [1, 4, 5]]"},
      {"let a = [1, 2, 3, 4, 5]; let r = a.retain(1..3); [r, a]", "array [[1, 4, 5], [2, 3]]"},
      {"let a = [1, 2, 3, 4]; [a.extract(1, 2), a.extract(-1), a.extract(2..4), a.extract(9, 1)]", "array [[2, 3], [4], [3, 4], []]"},
      {"let a = [1, 2, 3, 4]; let t = a.split(1); [a, t]", "array [[1], [2, 3, 4]]"},
      {"let a = [1, 1, 2, 2, 1]; a.dedup(); a", "array [1, 2, 1]"},
      {"let a = [1, 2, 3]; a.truncate(1); let b = [1, 2, 3]; b.chop(2); let c = [1]; c.pad(3, 0); [a, b, c]",
       "array [[1], [2, 3], [1, 0, 0]]"},
      {"let a = [1]; a.append([2, 3]); a += [4]; let b = a + [5]; [a.len, b]", "array [4, [1, 2, 3, 4, 5]]"},
      {"let a = [1]; a += 2; a += \"x\"; let m = #{l: []}; m.l += 3; m.l += [4]; [a, m.l]", "array [[1, 2, \"x\"], [3, 4]]"},
      {"[1] + 2", "error FunctionNotFound"},
      {"let a = [1, 2]; a.set(-1, 9); a.set(5, 0); [a, a.get(-2), a.get(9)]", "array [[1, 9], 1, ()]"},
      {"[1, 2][2]", "error ArrayBounds"},
      {"[1, 2, 3].map(|x| x / 0)", "error Arithmetic"},
      // `zip` pairs items up to the shorter array, with the index when the function takes three.
      {"[1, 2, 3].zip([10, 20], |a, b| a + b)", "array [11, 22]"},
      {"[1, 2].zip([\"a\", \"b\", \"c\"], |a, b, i| `${b}${a}${i}`)", "array [\"a10\", \"b21\"]"},
      {"[[].zip([1], |a, b| a), [1].zip([], |a, b| a)]", "array [[], []]"},
      {"[1].zip([0], |a, b| a / b)", "error Arithmetic"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, ObjectMaps) {
  const Case cases[] = {
      // A map's property reads its key: `m.len` is the entry "len", absent here.
      {"let m = #{b: 2, a: 1}; [m.keys(), m.values(), m.len(), m.len]", "array [[\"a\", \"b\"], [1, 2], 2, ()]"},
      {"let m = #{a: 1}; [m.contains(\"a\"), m.contains(\"z\"), \"a\" in m, m.get(\"z\"), m.z, m[\"a\"]]",
       "array [true, false, true, (), (), 1]"},
      {"let m = #{a: 1, b: 2}; let v = m.remove(\"a\"); [v, m.remove(\"a\"), m]", "array [1, (), #{\"b\": 2}]"},
      {"let m = #{a: 1}; m.mixin(#{a: 5, b: 2}); m", "map #{\"a\": 5, \"b\": 2}"},
      {"let m = #{a: 1}; m.fill_with(#{a: 5, b: 2}); m", "map #{\"a\": 1, \"b\": 2}"},
      {"let m = #{a: 1}; m += #{c: 3}; m + #{a: 0}", "map #{\"a\": 0, \"c\": 3}"},
      {"let m = #{}; [m.keys(), m.values(), m.is_empty(), m.len()]", "array [[], [], true, 0]"},
      {"let m = #{a: 1, b: 2, c: 3}; m.filter(|k, v| v > 1)", "map #{\"b\": 2, \"c\": 3}"},
      {"let m = #{a: 1, b: 2, c: 3}; let d = m.drain(|k, v| k == \"b\"); [d, m]", "array [#{\"b\": 2}, #{\"a\": 1, \"c\": 3}]"},
      {"let m = #{a: 1, b: 2}; let r = m.retain(|k, v| v == 1); [r, m]", "array [#{\"b\": 2}, #{\"a\": 1}]"},
      {"let m = #{a: 1}; m.set(\"b\", 2); m.clear(); m", "map #{}"},
      {"#{a: [1, 2.5, \"x\\\"\"], b: (), c: #{d: true}}.to_json()", "string \"{\\\"a\\\":[1,2.5,\\\"x\\\\\\\"\\\"],\\\"b\\\":null,\\\"c\\\":{\\\"d\\\":true}}\""},
      // Control characters: backspace and form feed by name like the other named escapes, the rest as \u00xx.
      {"#{\"k\\x08\": \"\\x0c\\t\\x01\"}.to_json()", "string \"{\\\"k\\\\b\\\":\\\"\\\\f\\\\t\\\\u0001\\\"}\""},
      {"#{a: 1}[1]", "error IndexingType"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, Blobs) {
  const Case cases[] = {
      {"let b = blob(3, 0x41); [b.len(), b[0], b.as_string()]", "array [3, 65, \"AAA\"]"},
      {"let b = blob(); b.push(1); b.push(258); b.append(blob(1, 9)); b.insert(0, 7); b", "blob [07010209]"},
      {"let b = blob(4, 1); b[1] = 0xFF; b.set(-1, 2); [b.get(1), b.get(9), b.contains(255), b.contains(300)]", "array [255, (), true, false]"},
      {"let b = blob(); b.append(\"hé\"); [b.len(), b.as_string(), b.pop(), b.shift(), b]", "array [3, \"hé\", 169, 104, [c3]]"},
      {"let b = blob(); [b.pop(), b.shift(), b.remove(0), b.is_empty]", "array [(), (), (), true]"},
      {"let b = blob(1, 1); b += 2; b += blob(1, 3); b", "blob [010203]"},
      {"let b = blob(5, 3); b.truncate(2); [b, blob(4, 1).extract(1, 2), blob(2, 5).to_array()]", "array [[0303], [0101], [5, 5]]"},
      {"blob(2)[2]", "error ArrayBounds"},
      {"blob(-3).len()", "i64 0"},
      // Numbers as bytes: at most eight, a shorter span padded with zeros after its bytes.
      {"let b = blob(8); b.write_le(0, 8, 258); [b, b.parse_le_int(0, 8), b.parse_le_int(0, 1), b.parse_be_int(0, 2)]",
       "array [[0201000000000000], 258, 2, 144396663052566528]"},
      {"let b = blob(8); b.write_be(0..8, -2); [b, b.parse_be_int(0..8), b.parse_be_int(0..=7), b.parse_le_int(0, 8)]",
       "array [[fffffffffffffffe], -2, -2, -72057594037927937]"},
      {"let b = blob(4); b.write_be(0, 4, 0x01020304); b.write_le(2, 2, 0x0A0B); [b, b.parse_be_int(0, 4)]",
       "array [[00000b0a], 12137577578496]"},
      {"let b = blob(9, 7); b.write_be(1, 8, 1.5); [b, b.parse_be_float(1, 8), b.parse_le_float(1..9) == 1.5]",
       "array [[073ff8000000000000], 1.5, false]"},
      {"let b = blob(8); b.write_le(0, 8, -0.25); b.parse_le_float(0, 100)", "f64 -0.25"},
      // Spans are clamped to the BLOB, which never grows; a negative start counts from the end.
      {"let b = blob(3, 0xFF); b.write_le(1, 8, 0); let c = blob(4); c.write_le(-2, 2, 0x0102); [b, c]",
       "array [[ff0000], [00000201]]"},
      {"let b = blob(2, 1); [b.parse_le_int(5, 2), b.parse_le_int(0, 0), b.parse_be_int(1..1), blob().parse_le_float(0, 8)]",
       "array [0, 0, 0, 0.0]"},
      // Text as bytes: UTF-8 as it is, or its ASCII characters only, cut to the span.
      {"let b = blob(4); b.write_utf8(0, 4, \"héllo\"); let c = blob(3); c.write_ascii(0..3, \"héllo\"); [b, c]",
       "array [[68c3a96c], [686c6c]]"},
      {"let b = blob(4, 0x2e); b.write_utf8(1, 2, \"a\"); b.as_string()", "string \".a..\""},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, RangesAndIterators) {
  const Case cases[] = {
      {"let a = []; for i in range(0, 10, 3) { a.push(i); } a", "array [0, 3, 6, 9]"},
      {"let a = []; for i in range(10, 0, -4) { a.push(i); } a", "array [10, 6, 2]"},
      {"let a = []; for i in range(0, 3) { a.push(i); } a", "array [0, 1, 2]"},
      {"let a = []; for i in range(0..=6, 2) { a.push(i); } a", "array [0, 2, 4, 6]"},
      {"let a = []; for i in range(5, 0) { a.push(i); } a", "array []"},
      {"let a = []; for i in range(0, 5, -1) { a.push(i); } a", "array []"},
      {"let a = []; for x in range(0.0, 1.0, 0.25) { a.push(x); } a", "array [0.0, 0.25, 0.5, 0.75]"},
      {"[range(1.0, 0.0, 0.5), range(0.0, 1.0 / 0.0, -1.0), range(0.0 / 0.0, 1.0, 0.5)]", "array [[], [], []]"},
      {"range(0.0, 1e300, 1.0)", "error DataTooLarge"},
      {"range(0, 10, 0)", "error Arithmetic"},
      {"let r = 2..5; [r.start, r.end, r.is_inclusive, r.is_exclusive, r.contains(5), (2..=5).contains(5)]",
       "array [2, 5, false, true, false, true]"},
      {"[(3..3).is_empty, (3..=3).is_empty, 4 in 1..5, range(0, 10, 3).contains(6), range(0, 10, 3).contains(7)]",
       "array [true, false, true, true, false]"},
      {"let n = 0; for (x, i) in [5, 6, 7] { n += x * i; } n", "i64 20"},
      {"let n = 0; for i in -9223372036854775807..=-9223372036854775806 { n += 1; } n", "i64 2"},
      {"let s = \"\"; for c in \"héllo\" { s = c + s; } s", "string \"olléh\""},
      {"for x in 42 { }", "error NotIterable"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(StandardLibrary, Time) {
  const Case cases[] = {
      {"let t = timestamp(); let e = t.elapsed; [type_of(e), e >= 0.0, e < 60.0]", "array [\"f64\", true, true]"},
      {"let t = timestamp(); let later = t + 2.5; [later - t, later > t, t <= t, (later - 1) - t]", "array [2.5, true, true, 1.5]"},
      {"let t = timestamp(); t + 1e300", "error Arithmetic"},
  };
  check(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace quarrend::scripting::rhai

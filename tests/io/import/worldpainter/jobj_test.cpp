#include "io/import/worldpainter/jobj.hpp"

#include <gtest/gtest.h>

#include "parsed.hpp"

namespace quarrend::io::worldpainter {
namespace {

using namespace test::wp;

// The texts of items, "-" for nothing.
std::vector<std::string> texts(const Handles& h, const std::vector<ItemId>& items) {
  std::vector<std::string> out;
  for (ItemId id : items) out.push_back(std::string(h.as_str(id).value_or("-")));
  return out;
}
std::vector<std::string> entries(const Handles& h, const std::vector<std::pair<ItemId, ItemId>>& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : map) out.push_back(std::string(h.as_str(k).value_or("-")) + "=" + std::string(h.as_str(v).value_or("-")));
  return out;
}
JP texts_array(std::vector<JP> items) { return objects("java.lang.Object", std::move(items)); }
JP annotated(std::string cls, std::vector<JP> items) { return chain({JClass{std::move(cls), {}, true, std::move(items)}}); }

TEST(JObj, MapsInEachStoredShape) {
  struct Case {
    const char* what;
    JP map;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {"keys and values of different lengths",
       obj("M", {{"keys", texts_array({str("a"), str("b"), str("c")})}, {"values", texts_array({str("1"), str("2")})}}),
       {"a=1", "b=2"}},
      {"a pair of nothing is dropped",
       obj("M", {{"keys", texts_array({null(), str("b")})}, {"values", texts_array({null(), null()})}}), {"b=-"}},
      {"keys of ints count as empty", obj("M", {{"keys", prims('I', {1})}, {"values", texts_array({str("1")})}}), {}},
      {"an odd annotation drops its last item", annotated("java.util.TreeMap", {block({0, 0, 0, 3}), str("a"), str("1"), str("b")}),
       {"a=1"}},
      {"a wrapper's m", obj("java.util.Collections$UnmodifiableMap", {{"m", hashmap({{str("k"), str("v")}})}}), {"k=v"}},
  };
  for (const Case& c : cases) {
    Parsed p({c.map});
    EXPECT_EQ(entries(p.h, read_map(p.obj(0))), c.want) << c.what;
  }
}

TEST(JObj, ListsInEachStoredShape) {
  struct Case {
    const char* what;
    JP list;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {"elements", obj("L", {{"elements", texts_array({str("a"), null(), str("b")})}}), {"a", "b"}},
      {"elements of ints", obj("L", {{"elements", prims('I', {1})}}), {}},
      {"a wrapper's list", obj("java.util.Collections$UnmodifiableRandomAccessList", {{"list", arraylist({str("x")})}}), {"x"}},
      {"a collection's c", obj("java.util.Collections$SynchronizedCollection", {{"c", arraylist({str("y"), null()})}}), {"y"}},
      {"the annotation", annotated("java.util.LinkedList", {block({0, 0, 0, 1}), str("z")}), {"z"}},
  };
  for (const Case& c : cases) {
    Parsed p({c.list});
    EXPECT_EQ(texts(p.h, read_list(p.obj(0))), c.want) << c.what;
  }
}

TEST(JObj, FieldsByTheReadingConventions) {
  Parsed p({chain({JClass{"Base", {{"x", i32(1)}, {"only", str("base")}}, false, {}}, JClass{"Sub", {{"x", i32(2)}, {"c", ch(0xFFFF)},
                                                                                         {"b", i8(-3)}, {"z", boolean(true)},
                                                                                         {"e", enm("E", "ONE")}, {"n", null()}}, false, {}}})});
  const JObj o = p.obj(0);
  EXPECT_EQ(o.int_field("x"), 1) << "the superclass's value wins";
  EXPECT_EQ(o.int_field("c"), 65535) << "chars are unsigned";
  EXPECT_EQ(o.int_field("b"), -3);
  EXPECT_EQ(o.bool_field("z"), true);
  EXPECT_EQ(o.int_field("z"), std::nullopt);
  EXPECT_EQ(o.enum_field("e"), "ONE");
  EXPECT_EQ(o.str_field("e"), std::nullopt);
  EXPECT_EQ(o.str_field("only"), "base");
  EXPECT_EQ(o.field_obj("n"), kNoItem);
  EXPECT_EQ(o.field("missing"), nullptr);
  EXPECT_TRUE(o.is("Base"));
  EXPECT_FALSE(o.is("base"));
  EXPECT_EQ(o.own_class(), "Sub");
}

TEST(JObj, ObjectArraysResolveTheirElements) {
  const JP shared = str("s");
  Parsed p({texts_array({shared, null(), shared}), prims('B', {1})});
  EXPECT_EQ(texts(p.h, object_array(p.h, p.top(0))), (std::vector<std::string>{"s", "-", "s"}));
  EXPECT_TRUE(object_array(p.h, p.top(1)).empty());
}

}  // namespace
}  // namespace quarrend::io::worldpainter

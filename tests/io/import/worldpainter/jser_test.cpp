#include "io/import/worldpainter/jser.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "io/import/worldpainter/jobj.hpp"
#include "support/result_matchers.hpp"
#include "corpus.hpp"

namespace quarrend::io::worldpainter {
namespace {

// Kept in file order: the description numbers objects in the order its fields were written.
using json = nlohmann::ordered_json;
using namespace jser;
using test::HasMessage;

// ---- the corpus against the descriptions its programs wrote ---------------------------------------

// Walks a parsed item and its description side by side; `visited` numbers the objects, arrays,
// maps and lists in the order the description met them, so {"ref": n} can be checked.
class Compare {
 public:
  explicit Compare(const Handles& h) : h_(h) {}

  // `fresh`: the description numbers this top-level object's graph on its own (after a reset).
  void top(const json& j, ItemId id, bool fresh) {
    if (fresh) visited_.clear();
    node(j, id, "top");
  }

 private:
  const Stream& s() const { return h_.stream(); }

  void number(const json& j, const Value& v, const std::string& at) {
    if (v.type == 'F' || v.type == 'D') {
      EXPECT_DOUBLE_EQ(j.get<double>(), v.f) << at;
    } else if (v.type == 'Z') {
      EXPECT_EQ(j.get<bool>(), v.i != 0) << at;
    } else {
      EXPECT_EQ(j.get<int64_t>(), v.i) << at;
    }
  }

  // The value of `name` as the class at position k of the chain wrote it.
  const Value* in_class(const JObj& o, size_t k, const std::string& name) {
    const auto& data = std::get<Object>(s().at(o.id())).data;
    const auto& fields = o.chain()[k]->fields;
    for (size_t fi = 0; fi < fields.size(); ++fi) {
      if (fields[fi].name == name && fi < data[k].values.size()) return &data[k].values[fi];
    }
    return nullptr;
  }

  void object(const json& j, const JObj& o, const std::string& at) {
    EXPECT_EQ(o.own_class(), j["class"].get<std::string>()) << at;
    const json& chain = j["chain"];
    ASSERT_EQ(o.chain().size(), chain.size()) << at;
    for (size_t k = 0; k < chain.size(); ++k) {
      EXPECT_EQ(o.chain()[k]->name, chain[k]["name"].get<std::string>()) << at;
      for (const auto& [name, value] : chain[k]["fields"].items()) {
        const Value* v = in_class(o, k, name);
        ASSERT_NE(v, nullptr) << at << "." << name;
        if (is_object_type(v->type)) {
          node(value, v->item, at + "." + name);
        } else {
          number(value, *v, at + "." + name);
        }
      }
    }
  }

  void array(const json& j, ItemId id, const std::string& at) {
    const Array* a = h_.as_array(id);
    ASSERT_NE(a, nullptr) << at;
    const auto* desc = s().get<ClassDesc>(s().resolve(a->class_link));
    ASSERT_NE(desc, nullptr) << at;
    EXPECT_EQ(desc->name, j["array"].get<std::string>()) << at;
    if (j.contains("hash")) {
      EXPECT_EQ(a->size(), j["length"].get<size_t>()) << at;
      int32_t hash = 1;
      std::visit(
          [&](const auto& v) {
            for (auto e : v) hash = static_cast<int32_t>(31u * static_cast<uint32_t>(hash) + static_cast<uint32_t>(int32_t(e)));
          },
          a->data);
      EXPECT_EQ(hash, j["hash"].get<int32_t>()) << at;
      return;
    }
    const json& el = j["elements"];
    ASSERT_EQ(a->size(), el.size()) << at;
    if (const auto* items = std::get_if<std::vector<ItemId>>(&a->data)) {
      for (size_t k = 0; k < el.size(); ++k) node(el[k], (*items)[k], at + "[" + std::to_string(k) + "]");
      return;
    }
    std::visit(
        [&](const auto& v) {
          for (size_t k = 0; k < el.size(); ++k) {
            if constexpr (std::is_floating_point_v<std::decay_t<decltype(v[k])>>) {
              EXPECT_DOUBLE_EQ(el[k].get<double>(), v[k]) << at;
            } else if constexpr (std::is_same_v<std::decay_t<decltype(v[k])>, uint8_t>) {
              EXPECT_EQ(el[k].get<bool>(), v[k] != 0) << at;
            } else if constexpr (!std::is_same_v<std::decay_t<decltype(v[k])>, ItemId>) {
              EXPECT_EQ(el[k].get<int64_t>(), int64_t(v[k])) << at;
            }
          }
        },
        a->data);
  }

  void node(const json& j, ItemId raw, const std::string& at) {
    const ItemId id = h_.resolve(raw);
    if (j.is_null()) {
      EXPECT_EQ(id, kNoItem) << at;
      return;
    }
    if (j.contains("ref")) {
      const size_t n = j["ref"].get<size_t>();
      ASSERT_LT(n, visited_.size()) << at;
      EXPECT_EQ(id, visited_[n]) << at;
      return;
    }
    if (j.contains("string")) {
      EXPECT_EQ(h_.as_str(id).value_or("<none>"), j["string"].get<std::string>()) << at;
      return;
    }
    if (j.contains("enum")) {
      EXPECT_EQ(h_.as_enum(id).value_or("<none>"), j["enum"].get<std::string>()) << at;
      return;
    }
    if (j.contains("boxed")) {
      auto o = h_.as_obj(id);
      ASSERT_TRUE(o) << at;
      EXPECT_EQ(o->own_class(), j["boxed"].get<std::string>()) << at;
      ASSERT_NE(o->field("value"), nullptr) << at;
      number(j["value"], *o->field("value"), at);
      return;
    }
    visited_.push_back(id);
    if (j.contains("array")) return array(j, id, at);
    auto o = h_.as_obj(id);
    ASSERT_TRUE(o) << at;
    if (j.contains("map")) {
      const auto entries = read_map(*o);
      ASSERT_EQ(entries.size(), j["map"].size()) << at;
      for (size_t k = 0; k < entries.size(); ++k) {
        node(j["map"][k][0], entries[k].first, at + "{key " + std::to_string(k) + "}");
        node(j["map"][k][1], entries[k].second, at + "{value " + std::to_string(k) + "}");
      }
    } else if (j.contains("list")) {
      std::vector<json> present;
      for (const json& e : j["list"]) {
        if (!e.is_null()) present.push_back(e);
      }
      const auto items = read_list(*o);
      ASSERT_EQ(items.size(), present.size()) << at;
      for (size_t k = 0; k < items.size(); ++k) node(present[k], items[k], at + "[" + std::to_string(k) + "]");
    } else if (j.contains("proxy")) {
      ASSERT_EQ(o->chain().size(), 2u) << at;
      EXPECT_TRUE(o->chain()[1]->proxy) << at;
      EXPECT_EQ(o->chain()[1]->interfaces, j["proxy"].get<std::vector<std::string>>()) << at;
      EXPECT_EQ(o->chain()[0]->name, "java.lang.reflect.Proxy") << at;
      node(j["handler"], o->field_obj("h"), at + ".h");
    } else {
      object(j, *o, at);
    }
  }

  const Handles& h_;
  std::vector<ItemId> visited_;
};

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, EveryStreamEqualsItsProgramsDescription) {
  const Bytes bytes = test::wp::corpus_stream(GetParam());
  ASSERT_FALSE(bytes.empty());
  auto parsed = parse(bytes);
  ASSERT_THAT(parsed, test::IsOk());
  std::ifstream in(test::wp::corpus_dir() / (GetParam() + ".json"));
  const json description = json::parse(in);
  const Handles handles(*parsed);
  // Block data and reset markers stand between the objects the program wrote.
  std::vector<ItemId> objects;
  for (ItemId id : parsed->contents) {
    if (!parsed->get<BlockData>(id) && !parsed->get<NullItem>(id)) objects.push_back(id);
  }
  ASSERT_EQ(objects.size(), description.size());
  Compare compare(handles);
  for (size_t k = 0; k < objects.size(); ++k) compare.top(description[k], objects[k], GetParam() == "reset");
}

TEST_P(Corpus, EveryCutOfTheStreamIsRefusedWithItsOffsetOrEndsBetweenContents) {
  const Bytes bytes = test::wp::corpus_stream(GetParam());
  auto whole = parse(bytes);
  ASSERT_THAT(whole, test::IsOk());
  // The long string of "graph" makes every byte too slow; past it one offset in 97 stands in.
  for (size_t n = 0; n < bytes.size(); n += (n < 4096 || bytes.size() < 20000) ? 1 : 97) {
    auto r = parse(ByteSpan(bytes.data(), n));
    if (r.has_value()) {
      ASSERT_LT(r->contents.size(), whole->contents.size()) << n;
      continue;
    }
    ASSERT_NE(r.error().message().find(" at byte "), std::string::npos) << r.error().message();
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Corpus, ::testing::ValuesIn(test::wp::corpus_names()));

TEST(JserCorpus, AWriteMethodsExtraDataAndExternalContentsAreTheAnnotation) {
  auto parsed = parse(test::wp::corpus_stream("graph"));
  ASSERT_THAT(parsed, test::IsOk());
  const Handles h(*parsed);
  auto extra = h.as_obj(parsed->contents[2]);
  auto ext = h.as_obj(parsed->contents[3]);
  ASSERT_TRUE(extra && ext);
  const auto& extra_data = std::get<Object>(parsed->at(extra->id())).data.back();
  ASSERT_TRUE(extra_data.has_annotation);
  ASSERT_EQ(extra_data.annotation.size(), 2u);
  const auto* block = parsed->get<BlockData>(extra_data.annotation[0]);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->bytes, (Bytes{0, 0, 0x30, 0x39}));  // writeInt(12345)
  EXPECT_EQ(h.as_str(extra->annotations().at(0)), "after the fields");
  EXPECT_EQ(h.as_str(ext->annotations().at(0)), "inside external data");
  EXPECT_EQ(*extra->int_field("kept"), 5);
  EXPECT_EQ(extra->field("skipped"), nullptr);
}

TEST(JserCorpus, AStringWrittenTwiceIsAReferenceAndAResetStartsTheHandlesAgain) {
  auto parsed = parse(test::wp::corpus_stream("reset"));
  ASSERT_THAT(parsed, test::IsOk());
  // again, reset, block data, again (new), "same", reference to "same"
  ASSERT_EQ(parsed->contents.size(), 6u);
  EXPECT_NE(parsed->get<NullItem>(parsed->contents[1]), nullptr);
  const auto* first = parsed->get<Object>(parsed->contents[0]);
  const auto* second = parsed->get<Object>(parsed->contents[3]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->handle, second->handle - 0) << "both are numbered from the start after the reset";
  const auto* ref = parsed->get<Reference>(parsed->contents[5]);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->target, parsed->contents[4]);
}

// ---- hand-built streams -----------------------------------------------------------------------

// Writes protocol bytes; each call names the grammar element it stands for.
struct W {
  Bytes b{0xAC, 0xED, 0x00, 0x05};  // magic, version
  W& u8(uint8_t v) { b.push_back(v); return *this; }
  W& u16(uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
  W& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  W& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
  W& utf(std::string_view s) { u16(uint16_t(s.size())); b.insert(b.end(), s.begin(), s.end()); return *this; }
  // TC_CLASSDESC name suid flags, then the field count
  W& desc(std::string_view name, uint8_t flags, uint16_t fields) { return u8(0x72).utf(name).u64(1).u8(flags).u16(fields); }
  W& end_annotation() { return u8(0x78); }
};

TEST(Jser, AnObjectWithPrimitiveAndObjectFieldsAndItsHandles) {
  W w;
  w.u8(0x73)                                           // TC_OBJECT
      .desc("P", 0x02, 3)                              //   class P, serializable, 3 fields   h 7E0000
      .u8('I').utf("a")                                //   int a
      .u8('L').utf("s").u8(0x74).utf("Ljava/lang/String;")  // String s, type string  h 7E0001
      .u8('L').utf("me").u8(0x71).u32(0x7E0001)        //   Object me, type string by reference
      .end_annotation().u8(0x70)                       //   no annotation, no superclass
      .u32(0xFFFFFFFE)                                 // a = -2                             object h 7E0002
      .u8(0x74).utf("text")                            // s = "text"                          h 7E0003
      .u8(0x71).u32(0x7E0002);                         // me = the object itself
  auto parsed = parse(w.b);
  ASSERT_THAT(parsed, test::IsOk());
  const Handles h(*parsed);
  auto o = h.as_obj(parsed->contents.at(0));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->handle(), 0x7E0002u);
  EXPECT_EQ(h.item(0x7E0003), h.resolve(o->field_obj("s")));
  EXPECT_EQ(h.class_desc(0x7E0000), parsed->resolve(std::get<Object>(parsed->at(o->id())).class_link));
  EXPECT_EQ(o->int_field("a"), -2);
  EXPECT_EQ(o->str_field("s"), "text");
  EXPECT_EQ(o->field_obj("me"), o->id());
  EXPECT_EQ(o->chain().at(0)->fields.at(2).class_name, "Ljava/lang/String;");
}

struct BadCase {
  const char* what;
  Bytes bytes;
  const char* message;
};

Bytes tail(std::initializer_list<uint8_t> rest) {
  Bytes b{0xAC, 0xED, 0x00, 0x05};
  for (uint8_t v : rest) b.push_back(v);
  return b;
}

TEST(Jser, HostileStreamsAreRefusedWithWhatAndWhere) {
  const std::vector<BadCase> cases{
      {"magic", {0xAC, 0xEE, 0x00, 0x05}, "not an object stream (magic 0xACEE) at byte 0"},
      {"version", {0xAC, 0xED, 0x00, 0x04}, "stream version 4 (only 5 is read) at byte 2"},
      {"unknown code", tail({0x70, 0x42}), "unknown type code 0x42 at byte 5"},
      // TC_ARRAY of a new "[I" descriptor, size 2^31 - 1
      {"huge array", tail({0x75, 0x72, 0, 2, '[', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0x78, 0x70, 0x7F, 0xFF, 0xFF, 0xFF}),
       "an array of 2147483647 needs more than the 0 bytes that remain at byte 27"},
      {"negative array", tail({0x75, 0x72, 0, 2, '[', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0x78, 0x70, 0x80, 0, 0, 0}),
       "negative array size -2147483648 at byte 27"},
      {"long string", tail({0x7C, 0x80, 0, 0, 0, 0, 0, 0, 0}), "a text of 9223372036854775808 needs more"},
      {"object of a dangling class", tail({0x73, 0x71, 0x00, 0x7E, 0x00, 0x05}), "reference 0x7E0005 is not a class descriptor at byte 5"},
      {"end block data at top", tail({0x78}), "end of block data outside an annotation at byte 4"},
      {"block data in a field", tail({0x73, 0x72, 0, 1, 'Q', 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 1, 'L', 0, 1, 'f', 0x74, 0, 1, 'X', 0x78, 0x70, 0x77, 0}),
       "block data where an object value was expected at byte 30"},
      {"externalizable without block data", tail({0x73, 0x72, 0, 1, 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0x78, 0x70}),
       "externalizable class E written without block data cannot be read"},
  };
  for (const BadCase& c : cases) {
    auto r = parse(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_NE(r.error().message().find(c.message), std::string::npos) << c.what << ": " << r.error().message();
  }
}

TEST(Jser, AMillionNestedObjectsAreRefusedWithoutRecursing) {
  // class N { Object n; } written as N(N(N(...))) with the descriptor by reference.
  W w;
  w.u8(0x73).desc("N", 0x02, 1).u8('L').utf("n").u8(0x74).utf("Ljava/lang/Object;").end_annotation().u8(0x70);
  for (int k = 0; k < 1'000'000; ++k) w.u8(0x73).u8(0x71).u32(0x7E0000);
  auto r = parse(w.b);
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r, HasMessage("objects nested deeper than 100000 levels"));
}

TEST(Jser, AReferenceToAHandleNeverDefinedReadsAsMissing) {
  W w;
  w.u8(0x73).desc("R", 0x02, 2).u8('L').utf("gone").u8(0x74).utf("Ljava/lang/Object;")
      .u8('J').utf("wide").end_annotation().u8(0x70)
      .u8(0x71).u32(0x7E1234)          // gone = a handle the stream never defined
      .u64(5);                          // wide = 5L
  auto parsed = parse(w.b);
  ASSERT_THAT(parsed, test::IsOk());
  const Handles h(*parsed);
  auto o = h.as_obj(parsed->contents.at(0));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->field_obj("gone"), kNoItem);
  EXPECT_FALSE(o->int_field("wide")) << "a long read as an integer counts as absent";
  EXPECT_EQ(o->field("wide")->i, 5);
}

}  // namespace
}  // namespace quarrend::io::worldpainter

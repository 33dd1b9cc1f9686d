// Builds object streams in tests: a small tree of values (objects with their class chains, texts,
// enums, arrays, maps and lists in the shapes the Java collections write) written with the
// protocol's bytes. A value used twice is written once and referred to by its handle afterwards,
// as Java does, so one layer object can key many tiles.
//
//   auto layer = wp::obj("org.pepsoft.worldpainter.layers.Frost", {{"name", wp::str("Frost")}});
//   Bytes b = wp::stream({wp::obj("T", {{"m", wp::hashmap({{layer, wp::i32(1)}})}})});
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"

namespace quarrend::test::wp {

struct J;
using JP = std::shared_ptr<const J>;
struct JField {
  std::string name;
  JP value;
};
// One level of an object's class chain. When write_method is set, annotation holds what the
// class's own writeObject adds after the fields, and an end marker follows it.
struct JClass {
  std::string name;
  std::vector<JField> fields;
  bool write_method = false;
  std::vector<JP> annotation;
};
// One node of the value tree; `kind` tells which of the other members count. Nodes are const and
// shared, because the writer recognises a repeated value by its address: the same JP used twice
// becomes a reference, while two equal str() calls are written as two strings.
struct J {
  enum Kind { Null, Prim, Text, Object, Array, Enum, Block } kind = Null;
  char type = 0;          // Prim: the type code; Array: the element's
  int64_t i = 0;
  double f = 0;
  std::string s;          // Text: the text; Enum: the constant; Array: the class name
  std::string enum_class;
  std::vector<JClass> classes;  // topmost superclass first
  std::vector<JP> elements;
  // An array of primitives is held either here or in `bytes`, and a non-empty `bytes` wins.
  std::vector<int64_t> numbers;
  Bytes bytes;
};

inline JP make(J j) { return std::make_shared<const J>(std::move(j)); }
inline JP prim(char t, int64_t v) { J j; j.kind = J::Prim; j.type = t; j.i = v; return make(std::move(j)); }
inline JP i32(int32_t v) { return prim('I', v); }
inline JP i8(int8_t v) { return prim('B', v); }
inline JP i16(int16_t v) { return prim('S', v); }
inline JP ch(uint16_t v) { return prim('C', v); }
inline JP i64(int64_t v) { return prim('J', v); }
inline JP boolean(bool v) { return prim('Z', v); }
// The float is kept as a double and narrowed again when written, which loses nothing.
inline JP f32(float v) { J j; j.kind = J::Prim; j.type = 'F'; j.f = v; return make(std::move(j)); }
inline JP f64(double v) { J j; j.kind = J::Prim; j.type = 'D'; j.f = v; return make(std::move(j)); }
inline JP null() { return make(J{}); }
inline JP str(std::string s) { J j; j.kind = J::Text; j.s = std::move(s); return make(std::move(j)); }
inline JP enm(std::string cls, std::string constant) {
  J j; j.kind = J::Enum; j.enum_class = std::move(cls); j.s = std::move(constant); return make(std::move(j));
}
inline JP chain(std::vector<JClass> classes) { J j; j.kind = J::Object; j.classes = std::move(classes); return make(std::move(j)); }
inline JP obj(std::string cls, std::vector<JField> fields) { return chain({JClass{std::move(cls), std::move(fields), false, {}}}); }
inline JP block(Bytes b) { J j; j.kind = J::Block; j.bytes = std::move(b); return make(std::move(j)); }
// A primitive array of `type` ('B', 'S', 'I', 'J', ...).
inline JP prims(char type, std::vector<int64_t> values) {
  J j; j.kind = J::Array; j.type = type; j.s = std::string("[") + type; j.numbers = std::move(values); return make(std::move(j));
}
// A primitive array given as its stored big-endian bytes (for large generated arrays).
inline JP prims_raw(char type, Bytes stored) {
  J j; j.kind = J::Array; j.type = type; j.s = std::string("[") + type; j.bytes = std::move(stored); return make(std::move(j));
}
inline JP objects(std::string cls, std::vector<JP> elements) {
  J j; j.kind = J::Array; j.type = 'L'; j.s = "[L" + cls + ";"; j.elements = std::move(elements); return make(std::move(j));
}
// A java.util.HashMap as it writes itself: two fields, then capacity and size, then the pairs.
inline JP hashmap(const std::vector<std::pair<JP, JP>>& entries) {
  // The capacity is fixed at 16 and the size fills one byte, so a map can have at most 255
  // entries. Three entries give the block 0, 0, 0, 16, 0, 0, 0, 3.
  JClass c{"java.util.HashMap", {{"loadFactor", f32(0.75f)}, {"threshold", i32(12)}}, true, {block({0, 0, 0, 16, 0, 0, 0, uint8_t(entries.size())})}};
  for (const auto& [k, v] : entries) {
    c.annotation.push_back(k);
    c.annotation.push_back(v);
  }
  return chain({c});
}
// A java.util.ArrayList as it writes itself: its size field, then the count and the elements.
inline JP arraylist(const std::vector<JP>& items) {
  // The count in the block is a single byte here too, which limits a list to 255 items.
  JClass c{"java.util.ArrayList", {{"size", i32(int32_t(items.size()))}}, true, {block({0, 0, 0, uint8_t(items.size())})}};
  for (const JP& e : items) c.annotation.push_back(e);
  return chain({c});
}

// Writes the tree depth first and numbers items as the reader will. Handles are never stored in
// the stream for new items, so the writer must call handle() once for each thing the protocol
// numbers, in the same order, or later references point at the wrong item. One writer serves one
// stream, because its counter and maps are not reset.
class StreamWriter {
 public:
  Bytes finish(const std::vector<JP>& top) {
    // The magic number and version 5 of the Java serialization protocol.
    out_ = {0xAC, 0xED, 0x00, 0x05};
    for (const JP& v : top) value(v);
    return std::move(out_);
  }

 private:
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) { u8(uint8_t(v >> 8)); u8(uint8_t(v)); }
  void u32(uint32_t v) { u16(uint16_t(v >> 16)); u16(uint16_t(v)); }
  void u64(uint64_t v) { u32(uint32_t(v >> 32)); u32(uint32_t(v)); }
  // The length prefix has 16 bits, so a text can have at most 65,535 bytes.
  void utf(const std::string& s) { u16(uint16_t(s.size())); out_.insert(out_.end(), s.begin(), s.end()); }
  uint32_t handle() { return 0x7E0000 + next_++; }
  // Used for type signatures and enum constants. The handle is taken though not remembered, since
  // the reader counts these strings as well.
  void string(const std::string& s) { u8(0x74); handle(); utf(s); }

  static char field_type(const JP& v) {
    if (v->kind == J::Prim) return v->type;
    return v->kind == J::Array ? '[' : 'L';
  }
  static std::string type_string(const JP& v) {
    return v->kind == J::Array ? v->s : "Ljava/lang/Object;";
  }

  // The descriptor of classes[0..k], own class k last, written anew or by reference.
  void desc(const std::vector<JClass>& classes, size_t k) {
    // The signature covers the names, flags and fields of the whole chain up to k, so two objects
    // with the same class name but different fields get separate descriptors.
    std::string sig;
    for (size_t c = 0; c <= k; ++c) {
      sig += classes[c].name + (classes[c].write_method ? "+" : "") + "(";
      for (const JField& f : classes[c].fields) sig += f.name + ":" + field_type(f.value) + type_string(f.value) + ",";
      sig += ")";
    }
    if (auto it = descs_.find(sig); it != descs_.end()) {
      u8(0x71);
      u32(it->second);
      return;
    }
    const JClass& c = classes[k];
    u8(0x72);
    utf(c.name);
    u64(1);
    // The number is taken after the name and version id but before the fields, whose type strings
    // take the following numbers.
    descs_[sig] = handle();
    // 0x02 marks a serializable class; the extra bit in 0x03 announces the annotation that value()
    // writes after the fields.
    u8(c.write_method ? 0x03 : 0x02);
    u16(uint16_t(c.fields.size()));
    for (const JField& f : c.fields) {
      const char t = field_type(f.value);
      u8(uint8_t(t));
      utf(f.name);
      if (t == 'L' || t == '[') string(type_string(f.value));
    }
    // Ends the empty class annotation. The superclass descriptor comes next, or null at the top of
    // the chain.
    u8(0x78);
    if (k == 0) {
      u8(0x70);
    } else {
      desc(classes, k - 1);
    }
  }
  void plain_desc(const std::string& name, uint8_t flags, bool enum_super) {
    // The prefix keeps field-less array and enum descriptors apart from those that desc() records
    // in the same map.
    const std::string sig = "#" + name;
    if (auto it = descs_.find(sig); it != descs_.end()) {
      u8(0x71);
      u32(it->second);
      return;
    }
    u8(0x72);
    utf(name);
    u64(0);
    descs_[sig] = handle();
    u8(flags);
    u16(0);
    u8(0x78);
    if (enum_super) {
      plain_desc("java.lang.Enum", 0x12, false);
    } else {
      u8(0x70);
    }
  }

  void prim(char t, const J& v) {
    switch (t) {
      case 'B': case 'Z': u8(uint8_t(v.i)); break;
      case 'C': case 'S': u16(uint16_t(v.i)); break;
      case 'I': u32(uint32_t(v.i)); break;
      case 'J': u64(uint64_t(v.i)); break;
      case 'F': { float f = float(v.f); uint32_t b; std::memcpy(&b, &f, 4); u32(b); break; }
      default: { uint64_t b; std::memcpy(&b, &v.f, 8); u64(b); }
    }
  }
  void number(char t, int64_t n) {
    switch (t) {
      case 'B': case 'Z': u8(uint8_t(n)); break;
      case 'C': case 'S': u16(uint16_t(n)); break;
      case 'I': u32(uint32_t(n)); break;
      default: u64(uint64_t(n));
    }
  }

  void value(const JP& v) {
    if (v->kind == J::Null) return u8(0x70);
    if (v->kind == J::Block) {
      u8(0x77);
      // This form of block data has a one-byte length, so a block holds at most 255 bytes.
      u8(uint8_t(v->bytes.size()));
      out_.insert(out_.end(), v->bytes.begin(), v->bytes.end());
      return;
    }
    if (auto it = written_.find(v.get()); it != written_.end()) {
      u8(0x71);
      u32(it->second);
      return;
    }
    switch (v->kind) {
      // The handle is recorded before the contents in each of these cases, as nested values take
      // later numbers.
      case J::Text: u8(0x74); written_[v.get()] = handle(); utf(v->s); return;
      case J::Enum:
        u8(0x7E);
        plain_desc(v->enum_class, 0x12, true);
        written_[v.get()] = handle();
        string(v->s);
        return;
      case J::Array:
        u8(0x75);
        plain_desc(v->s, 0x02, false);
        written_[v.get()] = handle();
        if (v->type == 'L') {
          u32(uint32_t(v->elements.size()));
          for (const JP& e : v->elements) value(e);
        } else if (!v->bytes.empty()) {
          const size_t each = v->type == 'B' || v->type == 'Z' ? 1 : v->type == 'C' || v->type == 'S' ? 2 : v->type == 'I' || v->type == 'F' ? 4 : 8;
          u32(uint32_t(v->bytes.size() / each));
          out_.insert(out_.end(), v->bytes.begin(), v->bytes.end());
        } else {
          u32(uint32_t(v->numbers.size()));
          for (int64_t n : v->numbers) number(v->type, n);
        }
        return;
      case J::Object:
        u8(0x73);
        desc(v->classes, v->classes.size() - 1);
        written_[v.get()] = handle();
        // Data runs from the topmost superclass down, the reverse of the descriptors, which start
        // with the object's own class.
        for (const JClass& c : v->classes) {
          for (const JField& f : c.fields) {
            // Primitive fields have no tag of their own; the descriptor has already told the
            // reader their type.
            if (f.value->kind == J::Prim) {
              prim(f.value->type, *f.value);
            } else {
              value(f.value);
            }
          }
          if (c.write_method) {
            for (const JP& a : c.annotation) value(a);
            u8(0x78);
          }
        }
        return;
      default: return;
    }
  }

  Bytes out_;
  uint32_t next_ = 0;
  // Keyed by address, which holds because the caller's tree keeps the nodes alive until finish()
  // returns.
  std::map<const J*, uint32_t> written_;
  std::map<std::string, uint32_t> descs_;
};

inline Bytes stream(const std::vector<JP>& top) { return StreamWriter().finish(top); }

}  // namespace quarrend::test::wp

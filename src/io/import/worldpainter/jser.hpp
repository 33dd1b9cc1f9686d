// Our reader of the Java Object Serialization Stream Protocol (version 5): one stream held in
// memory parsed whole into a flat arena of items that name each other by index, so a deep or cyclic
// graph never recurses when it is built, walked or freed.
//
// What the model keeps, in the protocol's terms: top-level contents (block data or items); new
// objects with their class link and one class-data entry per class of their chain (field values in
// the descriptor's field order, and the annotation a class with a write method or an externalizable
// class adds); new classes, arrays (primitive arrays copied once into typed vectors), strings (long
// ones too, decoded from modified UTF-8), enums (the constant's name), class descriptors (proxy ones
// included) with their fields, annotation and superclass link; references (the handle, and the item
// it named when the stream had defined it) and null. Reset and exception markers read as null.
//
// Bounds: every count and length is checked against the bytes that remain before anything is
// reserved, nesting is bounded (`kMaxDepth`) and kept on an explicit stack, and a class chain holds
// at most `kMaxChain` descriptors. A failure's text names the byte offset where it was found.
//
// No state beyond the call; any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::io::worldpainter::jser {

using ItemId = uint32_t;
inline constexpr ItemId kNoItem = std::numeric_limits<ItemId>::max();
inline constexpr uint32_t kBaseHandle = 0x7E0000;
inline constexpr size_t kMaxDepth = 100'000;
inline constexpr size_t kMaxChain = 65;

// The protocol's field type codes: 'B' byte, 'C' char, 'D' double, 'F' float, 'I' int, 'J' long,
// 'S' short, 'Z' boolean, 'L' object and '[' array (both of object type).
inline bool is_object_type(char t) { return t == 'L' || t == '['; }

struct Field {
  char type = 0;
  std::string name;
  std::string class_name;  // for object types: the field's type string
};

// One field value or array element. `i` holds integers and booleans (chars zero-extended, the
// rest sign-extended), `f` floats and doubles, `item` an object value (the null item for null).
struct Value {
  char type = 0;
  int64_t i = 0;
  double f = 0;
  ItemId item = kNoItem;
};

struct NullItem {};
struct Reference {
  uint32_t handle = 0;
  ItemId target = kNoItem;  // kNoItem when the stream never defined the handle
};
struct ClassDesc {
  uint32_t handle = 0;
  std::string name;  // empty for a proxy descriptor
  uint64_t suid = 0;
  uint8_t flags = 0;
  bool proxy = false;
  std::vector<std::string> interfaces;  // a proxy's interface names
  std::vector<Field> fields;
  std::vector<ItemId> annotation;
  ItemId super = kNoItem;  // a class descriptor, a reference to one, or the null item
};
struct ClassData {
  std::vector<Value> values;
  bool has_annotation = false;
  std::vector<ItemId> annotation;
};
struct Object {
  uint32_t handle = 0;
  ItemId class_link = kNoItem;
  std::vector<ClassData> data;  // one per class of the chain, topmost superclass first
};
struct JClass {
  uint32_t handle = 0;
  ItemId class_link = kNoItem;
};
using ArrayData = std::variant<std::vector<int8_t>, std::vector<uint16_t>, std::vector<int16_t>, std::vector<int32_t>,
                               std::vector<int64_t>, std::vector<float>, std::vector<double>, std::vector<uint8_t>,
                               std::vector<ItemId>>;
struct Array {
  uint32_t handle = 0;
  ItemId class_link = kNoItem;
  char element_type = 0;  // a field type code; '[' and 'L' elements are items
  ArrayData data;
  size_t size() const;
};
struct JString {
  uint32_t handle = 0;
  std::string text;  // UTF-8
};
struct JEnum {
  uint32_t handle = 0;
  ItemId class_link = kNoItem;
  std::string constant;
};
struct BlockData {
  Bytes bytes;
};

// Descriptors are boxed: they are few and large, and every item takes the room of the largest
// alternative (a stream of short references and texts would otherwise cost 30 times its size).
using Item = std::variant<NullItem, Reference, Object, JClass, Array, JString, JEnum, std::unique_ptr<ClassDesc>, BlockData>;

struct Stream {
  std::vector<Item> items;  // item 0 is the null item
  std::vector<ItemId> contents;

  const Item& at(ItemId id) const { return items[id]; }
  template <class T>
  const T* get(ItemId id) const {
    if (id >= items.size()) return nullptr;
    if constexpr (std::is_same_v<T, ClassDesc>) {
      const auto* boxed = std::get_if<std::unique_ptr<ClassDesc>>(&items[id]);
      return boxed ? boxed->get() : nullptr;
    } else {
      return std::get_if<T>(&items[id]);
    }
  }
  // The item a reference names (itself for any other item); kNoItem for a dangling reference.
  ItemId resolve(ItemId id) const;
  // The handle of a new object, class, array, string, enum or class descriptor.
  std::optional<uint32_t> handle_of(ItemId id) const;
};

// Parses a whole stream; the error text is a description to append to the caller's message.
[[nodiscard]] Result<Stream> parse(ByteSpan data);

}  // namespace quarrend::io::worldpainter::jser

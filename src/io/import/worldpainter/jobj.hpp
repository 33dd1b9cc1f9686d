// Reading a parsed object stream the way WorldPainter's classes need it: the handle table, a view
// of one object with its class chain and fields, maps and lists in the shapes the Java collections
// write, and the reading conventions (integer, boolean, text, enum and object fields).
//
// Nothing here fails: a missing field, a value of another type, a reference to a handle the stream
// never defined or an unexpected item reads as nothing, and each caller falls back to its default.
//
// Single threaded (the import thread); views borrow the stream and live no longer than it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/import/worldpainter/jser.hpp"

namespace quarrend::io::worldpainter {

using jser::ItemId;
using jser::kNoItem;

class JObj;

// Handle -> item and handle -> class descriptor for one parsed stream. After a reset marker a
// handle may name two items; the first one is kept (a reference already names its own target).
class Handles {
 public:
  explicit Handles(const jser::Stream& stream);

  const jser::Stream& stream() const { return *stream_; }
  ItemId item(uint32_t handle) const;
  ItemId class_desc(uint32_t handle) const;
  // The item itself, or the item a reference names; kNoItem for a dangling reference, null,
  // reset and exception markers.
  ItemId resolve(ItemId id) const;
  std::optional<JObj> as_obj(ItemId id) const;
  std::optional<std::string_view> as_str(ItemId id) const;
  // The constant of a new enum (or one a reference names).
  std::optional<std::string_view> as_enum(ItemId id) const;
  const jser::Array* as_array(ItemId id) const;

 private:
  const jser::Stream* stream_;
  std::unordered_map<uint32_t, ItemId> items_;
  std::unordered_map<uint32_t, ItemId> descs_;
};

class JObj {
 public:
  JObj(const Handles& handles, ItemId object);

  ItemId id() const { return id_; }
  uint32_t handle() const { return object().handle; }
  const Handles& handles() const { return *handles_; }
  // Topmost serializable superclass first, the object's own class last; at most 65.
  const std::vector<const jser::ClassDesc*>& chain() const { return chain_; }
  // Some class of the chain is named exactly `class_name`.
  bool is(std::string_view class_name) const;
  // The name of the object's own class; empty with an empty chain.
  std::string_view own_class() const;

  const jser::Value* field(std::string_view name) const;
  // The item an object-typed field holds, references resolved; kNoItem for null or anything else.
  ItemId field_obj(std::string_view name) const;

  std::optional<int32_t> int_field(std::string_view name) const;
  std::optional<bool> bool_field(std::string_view name) const;
  std::optional<std::string_view> str_field(std::string_view name) const;
  std::optional<std::string_view> enum_field(std::string_view name) const;
  std::optional<JObj> obj_field(std::string_view name) const;
  const jser::Array* array_field(std::string_view name) const;

  // The items of every class's annotation in class order, block data left out, references
  // resolved; kNoItem where an item gives nothing, so pairs keep their places.
  std::vector<ItemId> annotations() const;

 private:
  const jser::Object& object() const { return std::get<jser::Object>(handles_->stream().at(id_)); }

  const Handles* handles_;
  ItemId id_;
  std::vector<const jser::ClassDesc*> chain_;
};

// An integer value by the reading conventions: byte, char, short or int.
std::optional<int32_t> as_int(const jser::Value* v);

// The entries of a serialized map: "keys"/"values" arrays, a wrapper's "m", or the annotation.
std::vector<std::pair<ItemId, ItemId>> read_map(const JObj& obj);
// The elements of a serialized list or collection: "elements", a wrapper's "list" or "c", or the
// annotation.
std::vector<ItemId> read_list(const JObj& obj);
// The elements of an object array, resolved, kNoItem for null; empty for any other item.
std::vector<ItemId> object_array(const Handles& handles, ItemId array);

}  // namespace quarrend::io::worldpainter

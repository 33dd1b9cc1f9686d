#include "io/import/worldpainter/jobj.hpp"

#include <algorithm>

namespace quarrend::io::worldpainter {

using namespace jser;

Handles::Handles(const Stream& stream) : stream_(&stream) {
  for (ItemId id = 0; id < stream.items.size(); ++id) {
    const auto h = stream.handle_of(id);
    if (!h) continue;
    auto& map = std::holds_alternative<std::unique_ptr<ClassDesc>>(stream.items[id]) ? descs_ : items_;
    map.try_emplace(*h, id);
  }
}

ItemId Handles::item(uint32_t handle) const {
  auto it = items_.find(handle);
  if (it != items_.end()) return it->second;
  auto d = descs_.find(handle);
  return d == descs_.end() ? kNoItem : d->second;
}

ItemId Handles::class_desc(uint32_t handle) const {
  auto it = descs_.find(handle);
  return it == descs_.end() ? kNoItem : it->second;
}

ItemId Handles::resolve(ItemId id) const {
  const ItemId r = stream_->resolve(id);
  if (r == kNoItem || std::holds_alternative<NullItem>(stream_->at(r))) return kNoItem;
  return r;
}

std::optional<JObj> Handles::as_obj(ItemId id) const {
  const ItemId r = resolve(id);
  if (r == kNoItem || !stream_->get<Object>(r)) return std::nullopt;
  return JObj(*this, r);
}

std::optional<std::string_view> Handles::as_str(ItemId id) const {
  const ItemId r = resolve(id);
  const auto* s = r == kNoItem ? nullptr : stream_->get<JString>(r);
  if (!s) return std::nullopt;
  return std::string_view(s->text);
}

std::optional<std::string_view> Handles::as_enum(ItemId id) const {
  const ItemId r = resolve(id);
  const auto* e = r == kNoItem ? nullptr : stream_->get<JEnum>(r);
  if (!e) return std::nullopt;
  return std::string_view(e->constant);
}

const Array* Handles::as_array(ItemId id) const {
  const ItemId r = resolve(id);
  return r == kNoItem ? nullptr : stream_->get<Array>(r);
}

JObj::JObj(const Handles& handles, ItemId object) : handles_(&handles), id_(object) {
  const Stream& s = handles.stream();
  for (ItemId link = this->object().class_link; chain_.size() < kMaxChain;) {
    const ItemId r = s.resolve(link);
    const ClassDesc* d = r == kNoItem ? nullptr : s.get<ClassDesc>(r);
    if (!d) break;
    chain_.push_back(d);
    link = d->super;
  }
  std::reverse(chain_.begin(), chain_.end());
}

bool JObj::is(std::string_view class_name) const {
  return std::any_of(chain_.begin(), chain_.end(), [&](const ClassDesc* d) { return d->name == class_name; });
}

std::string_view JObj::own_class() const { return chain_.empty() ? std::string_view() : chain_.back()->name; }

const Value* JObj::field(std::string_view name) const {
  const auto& data = object().data;
  const size_t pairs = std::min(data.size(), chain_.size());
  for (size_t k = 0; k < pairs; ++k) {
    const auto& values = data[k].values;
    if (values.empty()) continue;
    const auto& fields = chain_[k]->fields;
    for (size_t fi = 0; fi < fields.size(); ++fi) {
      if (fields[fi].name != name) continue;
      if (fi < values.size()) return &values[fi];
      break;
    }
  }
  return nullptr;
}

ItemId JObj::field_obj(std::string_view name) const {
  const Value* v = field(name);
  if (!v || !is_object_type(v->type)) return kNoItem;
  return handles_->resolve(v->item);
}

std::optional<int32_t> as_int(const Value* v) {
  if (!v) return std::nullopt;
  switch (v->type) {
    case 'B': case 'C': case 'S': case 'I': return static_cast<int32_t>(v->i);
    default: return std::nullopt;
  }
}

std::optional<int32_t> JObj::int_field(std::string_view name) const { return as_int(field(name)); }

std::optional<bool> JObj::bool_field(std::string_view name) const {
  const Value* v = field(name);
  if (!v || v->type != 'Z') return std::nullopt;
  return v->i != 0;
}

std::optional<std::string_view> JObj::str_field(std::string_view name) const {
  const ItemId id = field_obj(name);
  return id == kNoItem ? std::nullopt : handles_->as_str(id);
}

std::optional<std::string_view> JObj::enum_field(std::string_view name) const {
  const ItemId id = field_obj(name);
  return id == kNoItem ? std::nullopt : handles_->as_enum(id);
}

std::optional<JObj> JObj::obj_field(std::string_view name) const {
  const ItemId id = field_obj(name);
  return id == kNoItem ? std::nullopt : handles_->as_obj(id);
}

const Array* JObj::array_field(std::string_view name) const {
  const ItemId id = field_obj(name);
  return id == kNoItem ? nullptr : handles_->as_array(id);
}

std::vector<ItemId> JObj::annotations() const {
  std::vector<ItemId> out;
  for (const ClassData& cd : object().data) {
    for (ItemId id : cd.annotation) {
      if (handles_->stream().get<BlockData>(id)) continue;
      out.push_back(handles_->resolve(id));
    }
  }
  return out;
}

std::vector<ItemId> object_array(const Handles& handles, ItemId array) {
  const Array* a = handles.as_array(array);
  const auto* items = a ? std::get_if<std::vector<ItemId>>(&a->data) : nullptr;
  if (!items) return {};
  std::vector<ItemId> out;
  out.reserve(items->size());
  for (ItemId id : *items) out.push_back(handles.resolve(id));
  return out;
}

namespace {

// Wrappers inside wrappers are followed this far; a stream can make the chain cyclic.
constexpr int kMaxWrapping = 16;

std::vector<std::pair<ItemId, ItemId>> pairs_of(const std::vector<ItemId>& keys, const std::vector<ItemId>& values) {
  std::vector<std::pair<ItemId, ItemId>> out;
  const size_t n = std::min(keys.size(), values.size());
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    if (keys[k] == kNoItem && values[k] == kNoItem) continue;
    out.emplace_back(keys[k], values[k]);
  }
  return out;
}

}  // namespace

std::vector<std::pair<ItemId, ItemId>> read_map(const JObj& first) {
  JObj obj = first;
  for (int depth = 0;; ++depth) {
    const Handles& h = obj.handles();
    const ItemId keys = obj.field_obj("keys");
    const ItemId values = obj.field_obj("values");
    if (h.as_array(keys) && h.as_array(values)) return pairs_of(object_array(h, keys), object_array(h, values));
    auto inner = obj.obj_field("m");
    if (inner && depth < kMaxWrapping) {
      obj = *inner;
      continue;
    }
    const std::vector<ItemId> items = obj.annotations();
    std::vector<ItemId> k, v;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      k.push_back(items[i]);
      v.push_back(items[i + 1]);
    }
    return pairs_of(k, v);
  }
}

std::vector<ItemId> read_list(const JObj& first) {
  JObj obj = first;
  for (int depth = 0;; ++depth) {
    const Handles& h = obj.handles();
    std::vector<ItemId> out;
    const ItemId elements = obj.field_obj("elements");
    if (h.as_array(elements)) {
      out = object_array(h, elements);
    } else if (auto inner = depth < kMaxWrapping ? obj.obj_field("list") : std::nullopt) {
      obj = *inner;
      continue;
    } else if (auto c = depth < kMaxWrapping ? obj.obj_field("c") : std::nullopt) {
      obj = *c;
      continue;
    } else {
      out = obj.annotations();
    }
    std::erase(out, kNoItem);
    return out;
  }
}

}  // namespace quarrend::io::worldpainter

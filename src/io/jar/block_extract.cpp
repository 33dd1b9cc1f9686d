// Blockstate and model documents, parent chains, texture variables and shapes of jar blocks.
#include "io/jar/block_extract.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

#include "core/codec/json_parser.hpp"

namespace quarrend::io::block_extract {
namespace {

using core::json::Type;
using core::json::Value;

// The document's members by name, from its object form or its array form (values in declared
// order, trailing ones left out); none when the document is neither, repeats a key of its own or
// has too many values.
std::optional<std::vector<const Value*>> document_members(const Value& doc, std::initializer_list<std::string_view> keys) {
  std::vector<const Value*> out(keys.size(), nullptr);
  if (doc.is_object()) {
    const core::json::Object& object = doc.as_object();
    if (object.repeated_key()) return std::nullopt;
    size_t i = 0;
    for (std::string_view key : keys) out[i++] = object.find(key);
  } else if (doc.is_array()) {
    const core::json::Array& values = doc.as_array();
    if (values.size() > keys.size()) return std::nullopt;
    for (size_t i = 0; i < values.size(); ++i) out[i] = &values[i];
  } else {
    return std::nullopt;
  }
  for (const Value*& v : out) {
    if (v != nullptr && v->is_null()) v = nullptr;
  }
  return out;
}

std::optional<Value> parse_document(std::string_view text) {
  Result<Value> doc = core::json::parse(text);
  if (!doc.has_value()) return std::nullopt;
  return std::move(*doc);
}

// The model reference of a variant or part value: an array's first element, or the value itself.
void add_model_of(const Value& value, std::vector<std::string>& list) {
  const Value* taken = &value;
  if (value.is_array()) {
    if (value.as_array().empty()) return;
    taken = &value.as_array().front();
  }
  if (!taken->is_object()) return;
  const Value* model = taken->as_object().find("model");
  if (model == nullptr || !model->is_string()) return;
  if (std::find(list.begin(), list.end(), model->as_string()) == list.end()) list.push_back(model->as_string());
}

std::optional<std::string> text_after_hash(std::string_view reference) {
  if (reference.empty() || reference.front() != '#') return std::nullopt;
  return std::string(reference.substr(1));
}

}  // namespace

std::optional<BlockstateJson> read_blockstate(std::string_view text) {
  std::optional<Value> doc = parse_document(text);
  if (!doc) return std::nullopt;
  std::optional<std::vector<const Value*>> m = document_members(*doc, {"variants", "multipart"});
  if (!m) return std::nullopt;
  BlockstateJson out;
  if (const Value* v = (*m)[0]) {
    if (!v->is_object()) return std::nullopt;
    out.variants = v->as_object();
  }
  if (const Value* v = (*m)[1]) {
    if (!v->is_array()) return std::nullopt;
    out.multipart = v->as_array();
  }
  return out;
}

std::optional<ModelJson> read_model(std::string_view text) {
  std::optional<Value> doc = parse_document(text);
  if (!doc) return std::nullopt;
  std::optional<std::vector<const Value*>> m = document_members(*doc, {"parent", "textures", "elements"});
  if (!m) return std::nullopt;
  ModelJson out;
  if (const Value* v = (*m)[0]) {
    if (!v->is_string()) return std::nullopt;
    out.parent = v->as_string();
  }
  if (const Value* v = (*m)[1]) {
    if (!v->is_object()) return std::nullopt;
    for (const core::json::Member& member : v->as_object().members()) {
      if (member.value.is_string()) out.textures.emplace(member.key, member.value.as_string());
    }
  }
  if (const Value* v = (*m)[2]) out.elements = *v;
  return out;
}

std::vector<std::string> model_list(const BlockstateJson& blockstate) {
  std::vector<std::string> list;
  if (blockstate.variants) {
    // Object members are kept in byte order of their keys.
    for (const core::json::Member& member : blockstate.variants->members()) add_model_of(member.value, list);
  }
  if (blockstate.multipart) {
    for (const Value& part : *blockstate.multipart) {
      if (!part.is_object()) continue;
      if (const Value* apply = part.as_object().find("apply")) add_model_of(*apply, list);
    }
  }
  return list;
}

std::pair<std::string_view, std::string_view> split_reference(std::string_view reference) {
  const size_t colon = reference.find(':');
  if (colon == std::string_view::npos) return {"minecraft", reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

Walk walk_model(const jar::Archive& archive, std::string_view model_reference) {
  ModelCache cache(archive);
  return cache.walk(std::string(model_reference));
}

const ModelCache::Model& ModelCache::model(const std::string& entry) {
  if (const auto found = models_.find(entry); found != models_.end()) return found->second;
  Model model;
  if (std::optional<Bytes> bytes = archive_.read_entry(entry)) {
    model.present = true;
    model.json = read_model(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  return models_.emplace(entry, std::move(model)).first->second;
}

const Walk& ModelCache::walk(const std::string& model_reference) {
  if (const auto found = walks_.find(model_reference); found != walks_.end()) return found->second;
  Walk walk;
  std::string current = model_reference;
  for (int read = 0; read < kMaxChainModels; ++read) {
    const auto [ns, path] = split_reference(current);
    const Model& entry = model("assets/" + std::string(ns) + "/models/" + std::string(path) + ".json");
    if (!entry.present) {
      walk.missing = current;
      break;
    }
    if (!entry.json) break;
    const ModelJson& json = *entry.json;
    for (const auto& [name, value] : json.textures) walk.textures.emplace(name, value);
    if (!walk.elements && json.elements) {
      walk.elements = json.elements->is_array() ? parse_elements(json.elements->as_array()) : std::vector<Element>{};
    }
    if (read == 0) walk.first_parent = json.parent;
    if (!json.parent) break;
    current = *json.parent;
  }
  return walks_.emplace(model_reference, std::move(walk)).first->second;
}

const std::string* ModelCache::first_model_key(const std::string& model_reference) const {
  const auto found = firsts_.find(model_reference);
  return found == firsts_.end() ? nullptr : &found->first;
}

const BlockFindings& ModelCache::first_model_findings(const std::string& model_reference) {
  if (const auto found = firsts_.find(model_reference); found != firsts_.end()) return found->second;
  const Walk& first = walk(model_reference);
  BlockFindings findings;
  findings.parent = first.first_parent;
  findings.texture = pick_texture(first.textures);
  if (!first.elements) {
    findings.full_cube = first.missing && is_cube_model_name(*first.missing);
  } else if (first.elements->empty()) {
    findings.full_cube = false;
  } else {
    const std::vector<Element>& elements = *first.elements;
    findings.full_cube = std::any_of(elements.begin(), elements.end(), is_cube_element);
    if (const auto up = elements.front().faces.find("up"); up != elements.front().faces.end()) {
      findings.top = deref_texture(first.textures, up->second.texture, 0);
      findings.top_tinted = up->second.tintindex.has_value();
    }
    ShapeInfo shape;
    shape.key = shape_key_of(elements);
    for (const Element& element : elements) {
      for (const auto& [face_name, face] : element.faces) {
        if (face.texture.empty()) continue;
        if (std::optional<std::string> t = deref_texture(first.textures, face.texture, 0)) shape.tex[face.texture] = *t;
      }
    }
    shape.elements = elements;
    findings.shape = std::move(shape);
  }
  return firsts_.emplace(model_reference, std::move(findings)).first->second;
}

std::optional<std::string> deref_texture(const std::map<std::string, std::string>& variables,
                                         std::string_view reference, int depth) {
  std::string current(reference);
  for (;;) {
    if (depth >= kMaxTextureDepth) return std::nullopt;
    std::optional<std::string> name = text_after_hash(current);
    if (!name) return current;  // empty or plain
    const auto found = variables.find(*name);
    if (found == variables.end()) return std::nullopt;
    current = found->second;
    ++depth;
  }
}

std::optional<std::string> pick_texture(const std::map<std::string, std::string>& variables) {
  if (const auto particle = variables.find("particle"); particle != variables.end()) {
    if (std::optional<std::string> t = deref_texture(variables, particle->second, 0)) return t;
  }
  for (const auto& [name, value] : variables) {
    if (std::optional<std::string> t = deref_texture(variables, value, 0)) return t;
  }
  return std::nullopt;
}

std::vector<Element> parse_elements(const core::json::Array& values) {
  std::vector<Element> out;
  for (const Value& value : values) {
    if (Result<Element> element = core::block_model::read_element(Value(value)); element.has_value()) {
      out.push_back(std::move(*element));
    }
  }
  return out;
}

std::string shape_key(const std::array<uint8_t, 32>& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (size_t i = 0; i < 8; ++i) {
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 15];
  }
  return key;
}

std::string shape_key_of(const std::vector<Element>& elements) {
  const std::string text = core::block_model::write_elements(elements);
  std::array<uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return shape_key(digest);
}

bool is_cube_element(const Element& element) {
  if (element.rotation) return false;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(element.from[i]) < 0.01f)) return false;
    if (!(std::fabs(element.to[i] - 16.0f) < 0.01f)) return false;
  }
  for (const char* face : {"down", "up", "north", "south", "east", "west"}) {
    if (!element.faces.contains(face)) return false;
  }
  return true;
}

bool is_cube_model_name(std::string_view reference) {
  const size_t slash = reference.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? reference : reference.substr(slash + 1);
  if (last.size() >= 4 && last.starts_with("cube")) return true;
  for (std::string_view known : {"leaves", "observer", "orientable", "orientable_vertical", "orientable_with_bottom",
                                 "template_command_block", "template_glazed_terracotta"}) {
    if (last == known) return true;
  }
  return false;
}

SharedFindings resolve_block_shared(ModelCache& cache, std::string_view ns, std::string_view name) {
  std::vector<std::string> models;
  if (std::optional<Bytes> bytes =
          cache.archive().read_entry("assets/" + std::string(ns) + "/blockstates/" + std::string(name) + ".json")) {
    if (std::optional<BlockstateJson> blockstate =
            read_blockstate(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
      models = model_list(*blockstate);
    }
  }
  if (models.empty()) return {};

  SharedFindings shared;
  shared.first = &cache.first_model_findings(models.front());
  shared.first_model = cache.first_model_key(models.front());
  for (size_t i = 1; !shared.first->texture && !shared.lent_texture && i < models.size(); ++i) {
    shared.lent_texture = pick_texture(cache.walk(models[i]).textures);
  }
  return shared;
}

BlockFindings resolve_block(ModelCache& cache, std::string_view ns, std::string_view name) {
  const SharedFindings shared = resolve_block_shared(cache, ns, name);
  if (shared.first == nullptr) return {};
  BlockFindings findings = *shared.first;
  if (shared.lent_texture) findings.texture = shared.lent_texture;
  return findings;
}

BlockFindings resolve_block(const jar::Archive& archive, std::string_view ns, std::string_view name) {
  ModelCache cache(archive);
  return resolve_block(cache, ns, name);
}

}  // namespace quarrend::io::block_extract

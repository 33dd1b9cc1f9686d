// Reading a script's declarations into parameters, values and outputs.
#include "scripting/script_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text/utf8.hpp"

namespace quarrend::scripting {

namespace {

constexpr std::array<std::string_view, 9> kPickNames = {"material", "cover",    "biome",      "object", "resource",
                                                        "feature",  "combined", "annotation", "any"};

// The value under the first of `keys` present in the map (shared values read through).
std::optional<rhai::Dynamic> first_present(const rhai::Map& map, std::initializer_list<std::string_view> keys) {
  for (std::string_view k : keys) {
    auto it = map.find(k);
    if (it != map.end()) return it->second.flatten();
  }
  return std::nullopt;
}

int64_t truncate_saturating(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

ParamKind parse_int(const rhai::Map& map, bool has_range) {
  param_kind::Int k{has_range, -1000000000, 1000000000, 0};
  if (has_range) {
    k.min = get_i64(map, {"min"}, 0);
    k.max = std::max(k.min, get_i64(map, {"max"}, 100));
  }
  k.value = std::clamp(get_i64(map, {"value", "default"}, has_range ? k.min : 0), k.min, k.max);
  return k;
}

ParamKind parse_float(const rhai::Map& map, bool has_range) {
  param_kind::Float k{has_range, -1.0e9, 1.0e9, 0.0};
  if (has_range) {
    // A bound that is not a number cannot be ordered: it takes that bound's default.
    k.min = get_f64(map, {"min"}, 0.0);
    if (std::isnan(k.min)) k.min = 0.0;
    k.max = get_f64(map, {"max"}, 1.0);
    if (std::isnan(k.max)) k.max = 1.0;
    if (k.max < k.min) k.max = k.min;
  }
  k.value = get_f64(map, {"value", "default"}, has_range ? k.min : 0.0);
  if (!std::isnan(k.value)) k.value = std::clamp(k.value, k.min, k.max);
  return k;
}

ParamKind parse_choice(const rhai::Map& map) {
  param_kind::Choice k;
  if (auto opts = first_present(map, {"options"}); opts && opts->is_array()) {
    for (const rhai::Dynamic& o : opts->as_array()) {
      const rhai::Dynamic v = o.flatten();
      if (v.is_string()) k.options.push_back(v.as_str());
    }
  }
  if (auto v = first_present(map, {"value", "default"})) {
    if (v->is_int()) {
      k.index = std::max<int64_t>(v->as_int(), 0);
    } else if (v->is_string()) {
      auto it = std::find(k.options.begin(), k.options.end(), v->as_str());
      k.index = it == k.options.end() ? 0 : it - k.options.begin();
    }
  }
  return k;
}

bool get_bool(const rhai::Map& map) {
  auto v = first_present(map, {"value", "default"});
  return v && v->is_bool() && v->as_bool();
}

}  // namespace

LoadedScript LoadedScript::failed(const std::filesystem::path& path, std::string error) {
  LoadedScript s;
  s.path = path;
  s.file_name = path_file_name(path);
  s.name = path_stem(path);
  if (s.name.empty()) s.name = s.file_name;
  s.error = std::move(error);
  return s;
}

std::string_view layer_pick_script_name(core::LayerPick pick) { return kPickNames[static_cast<size_t>(pick)]; }

core::LayerPick layer_pick_from_script_name(std::string_view name) {
  for (size_t i = 0; i + 1 < kPickNames.size(); ++i) {
    if (kPickNames[i] == name) return static_cast<core::LayerPick>(i);
  }
  return core::LayerPick::Any;
}

std::optional<std::string> get_str(const rhai::Map& map, std::initializer_list<std::string_view> keys) {
  auto v = first_present(map, keys);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_str();
}

double get_f64(const rhai::Map& map, std::initializer_list<std::string_view> keys, double fallback) {
  auto v = first_present(map, keys);
  if (!v) return fallback;
  if (v->is_float()) return v->as_float();
  if (v->is_int()) return static_cast<double>(v->as_int());
  return fallback;
}

int64_t get_i64(const rhai::Map& map, std::initializer_list<std::string_view> keys, int64_t fallback) {
  auto v = first_present(map, keys);
  if (!v) return fallback;
  if (v->is_int()) return v->as_int();
  if (v->is_float()) return truncate_saturating(v->as_float());
  return fallback;
}

std::optional<param_kind::Color> get_rgb(const rhai::Map& map) {
  auto v = first_present(map, {"value", "default"});
  if (!v) return std::nullopt;
  if (v->is_array()) {
    const rhai::Array& a = v->as_array();
    auto channel = [&](size_t i) -> uint8_t {
      if (i >= a.size()) return 0;
      const rhai::Dynamic c = a[i].flatten();
      return c.is_int() ? static_cast<uint8_t>(std::clamp<int64_t>(c.as_int(), 0, 255)) : 0;
    };
    return param_kind::Color{channel(0), channel(1), channel(2)};
  }
  if (v->is_string()) {
    std::string_view t = v->as_str();
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    if (t.size() != 6) return std::nullopt;
    uint32_t rgb = 0;
    for (char c : t) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      rgb = rgb * 16 + static_cast<uint32_t>(d);
    }
    return param_kind::Color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
  }
  return std::nullopt;
}

std::optional<ParamSpec> parse_param(const rhai::Map& map) {
  auto id = get_str(map, {"id"});
  if (!id || id->empty()) return std::nullopt;
  ParamSpec spec;
  spec.id = *id;
  spec.label = get_str(map, {"label"}).value_or(*id);
  const std::string type = get_str(map, {"type"}).value_or("float");
  const bool has_range = map.count("min") != 0 || map.count("max") != 0;
  if (type == "int") {
    spec.kind = parse_int(map, has_range);
  } else if (type == "bool") {
    spec.kind = param_kind::Bool{get_bool(map)};
  } else if (type == "text") {
    spec.kind = param_kind::Text{get_str(map, {"value", "default"}).value_or("")};
  } else if (type == "choice") {
    spec.kind = parse_choice(map);
  } else if (type == "layer") {
    spec.kind = param_kind::Layer{layer_pick_from_script_name(get_str(map, {"layer_type"}).value_or("any"))};
  } else if (type == "color") {
    spec.kind = get_rgb(map).value_or(param_kind::Color{128, 128, 128});
  } else if (type == "map2d") {
    spec.kind = param_kind::Map2d{};
  } else {
    spec.kind = parse_float(map, has_range);
  }
  return spec;
}

std::optional<OutputSpec> parse_output(const rhai::Map& map) {
  auto id = get_str(map, {"id"});
  if (!id || id->empty()) return std::nullopt;
  OutputSpec spec{*id, get_str(map, {"label"}).value_or(*id), OutputKind::Map2d};
  const std::string type = get_str(map, {"type"}).value_or("map2d");
  if (type == "material") spec.kind = OutputKind::Material;
  if (type == "color") spec.kind = OutputKind::Color;
  return spec;
}

ParamValue ParamSpec::default_value() const {
  struct Visitor {
    ParamValue operator()(const param_kind::Int& k) const { return k.value; }
    ParamValue operator()(const param_kind::Float& k) const { return k.value; }
    ParamValue operator()(const param_kind::Bool& k) const { return k.value; }
    ParamValue operator()(const param_kind::Text& k) const { return k.value; }
    ParamValue operator()(const param_kind::Choice& k) const { return param_value::Choice{k.index}; }
    ParamValue operator()(const param_kind::Layer& k) const {
      using core::LayerPick;
      switch (k.pick) {
        case LayerPick::Material:
        case LayerPick::Biome: return param_value::Layer{k.pick, 0};
        case LayerPick::Any: return param_value::Layer{LayerPick::Material, 0};
        default: return param_value::Layer{k.pick, 1};  // these lists are numbered from 1
      }
    }
    ParamValue operator()(const param_kind::Color& k) const { return param_value::Color{k.r, k.g, k.b}; }
    ParamValue operator()(const param_kind::Map2d&) const { return param_value::Map2d{}; }
  };
  return std::visit(Visitor{}, kind);
}

std::string path_file_name(const std::filesystem::path& path) { return utf8::lossy(path.filename().native()); }

std::string path_stem(const std::filesystem::path& path) { return utf8::lossy(path.stem().native()); }

}  // namespace quarrend::scripting

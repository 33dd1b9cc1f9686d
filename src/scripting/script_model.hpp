// What a loaded script declares: its parameters (`ParamSpec` with a `ParamKind`), their values
// (`ParamValue`), its outputs (`OutputSpec`), and the whole `LoadedScript` the Scripts tab keeps,
// with the readers that turn the maps a script's `params()` answers into these values.
//
//   params() -> [ #{ id: "amount", "type": "float", min: -64.0, max: 64.0, value: 8.0 } ]
//   parse_param(that map) -> ParamSpec{"amount", "amount", param_kind::Float{true, -64, 64, 8}}
//   spec.default_value()  -> ParamValue{8.0}
//
// Malformed declarations are never errors: wrong kinds fall back to defaults, unknown types become
// floats. Plain values; any thread may copy them (a grid value shares its cells read-only).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/nodes/kinds/layer_pick.hpp"
#include "core/nodes/kinds/script_ports.hpp"
#include "scripting/rhai/ast.hpp"
#include "scripting/rhai/value.hpp"

namespace quarrend::scripting {

namespace param_kind {
struct Int {
  bool has_range = false;
  int64_t min = 0, max = 0, value = 0;
  friend bool operator==(const Int&, const Int&) = default;
};
struct Float {
  bool has_range = false;
  double min = 0.0, max = 0.0, value = 0.0;
  friend bool operator==(const Float&, const Float&) = default;
};
struct Bool {
  bool value = false;
  friend bool operator==(const Bool&, const Bool&) = default;
};
struct Text {
  std::string value;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Choice {
  int64_t index = 0;  // never negative; may be past the options
  std::vector<std::string> options;
  friend bool operator==(const Choice&, const Choice&) = default;
};
struct Layer {
  core::LayerPick pick = core::LayerPick::Any;
  friend bool operator==(const Layer&, const Layer&) = default;
};
struct Color {
  uint8_t r = 128, g = 128, b = 128;
  friend bool operator==(const Color&, const Color&) = default;
};
struct Map2d {
  friend bool operator==(const Map2d&, const Map2d&) = default;
};
}  // namespace param_kind

// Variant order is the script's "type" order: int, float, bool, text, choice, layer, color, map2d.
using ParamKind = std::variant<param_kind::Int, param_kind::Float, param_kind::Bool, param_kind::Text,
                               param_kind::Choice, param_kind::Layer, param_kind::Color, param_kind::Map2d>;

namespace param_value {
struct Choice {
  int64_t index = 0;
  friend bool operator==(const Choice&, const Choice&) = default;
};
struct Layer {
  core::LayerPick pick = core::LayerPick::Material;
  // Material and Biome: 0-based position; the other categories: 1-based layer id, 0 for none.
  int64_t index = 0;
  friend bool operator==(const Layer&, const Layer&) = default;
};
struct Color {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
// Row-major over the project (x + z × width); absent until the caller supplies it.
struct Map2d {
  std::shared_ptr<const std::vector<float>> grid;
  friend bool operator==(const Map2d&, const Map2d&) = default;
};
}  // namespace param_value

// One value per ParamKind, in the same order.
using ParamValue = std::variant<int64_t, double, bool, std::string, param_value::Choice, param_value::Layer,
                                param_value::Color, param_value::Map2d>;

struct ParamSpec {
  std::string id;     // never empty
  std::string label;  // the id when none is declared
  ParamKind kind;
  ParamValue default_value() const;
  friend bool operator==(const ParamSpec&, const ParamSpec&) = default;
};

// Converts one to one, in order, into the Script node's ScriptOutputKind.
enum class OutputKind : uint8_t { Map2d, Color, Material };
inline core::ScriptOutputKind to_script_output_kind(OutputKind k) { return static_cast<core::ScriptOutputKind>(k); }

struct OutputSpec {
  std::string id;
  std::string label;
  OutputKind kind = OutputKind::Map2d;
  friend bool operator==(const OutputSpec&, const OutputSpec&) = default;
};

struct LoadedScript {
  std::filesystem::path path;
  std::string file_name;
  std::string name;
  std::string description;
  std::vector<OutputSpec> outputs;
  std::vector<ParamSpec> params;
  std::vector<ParamValue> values;
  std::string source;
  std::optional<std::string> error;
  // Present exactly when `error` is absent. Shared so that the list of scripts stays copyable.
  std::shared_ptr<const rhai::AST> ast;
  uint32_t iterations = 1;
  bool undoable = true;
  bool iterative = false;

  // The script as it stands when loading fails with `error`.
  static LoadedScript failed(const std::filesystem::path& path, std::string error);
};

// The names a script uses for layer categories, in LayerPick order ("material" ... "any").
std::string_view layer_pick_script_name(core::LayerPick pick);
// The category of a script name (exact, case-sensitive); any other text is `Any`.
core::LayerPick layer_pick_from_script_name(std::string_view name);

// Readers of a script map: the first key present decides; values of the wrong kind give the default.
std::optional<std::string> get_str(const rhai::Map& map, std::initializer_list<std::string_view> keys);
double get_f64(const rhai::Map& map, std::initializer_list<std::string_view> keys, double fallback);
int64_t get_i64(const rhai::Map& map, std::initializer_list<std::string_view> keys, int64_t fallback);
// "value", then "default": an array [r, g, b] or a text "#RRGGBB".
std::optional<param_kind::Color> get_rgb(const rhai::Map& map);
// One element of `params()`; none without a non-empty textual "id".
std::optional<ParamSpec> parse_param(const rhai::Map& map);
// One element of `outputs()`; none without a non-empty textual "id".
std::optional<OutputSpec> parse_output(const rhai::Map& map);

// The last path component as text (invalid bytes as U+FFFD), and the stem likewise.
std::string path_file_name(const std::filesystem::path& path);
std::string path_stem(const std::filesystem::path& path);

}  // namespace quarrend::scripting

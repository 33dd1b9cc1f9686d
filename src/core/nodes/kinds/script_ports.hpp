// The declared ports of a Script node: its inputs (`ScriptInput`, each a parameter of the script
// and, for the first five kinds, an input port) and its outputs (`ScriptOutput`, output k being
// output port k). The script declares them; the node keeps them in its parameter record.
//
// Stored forms, all derived from the field lists below (core/codec/record.hpp):
//
//   {"id":"h","label":"Height","kind":{"Int":{"min":0,"max":10,"has_range":true,"value":5}}}
//   {"id":"m","label":"Map","kind":"Map2d"}             ["m","Map","Map2d"] also reads
//   {"id":"o","label":"Out","kind":"Color"}             a ScriptOutput
//   fixed-width: id, label (u64 count + UTF-8), u32 kind index, the kind's fields in order
//
// Readers: every key of a record and of a kind's fields is required, unknown keys are skipped.
// The JSON text readers (read with json::ReadContext::text_forms) also take a kind's fields as an
// array; value trees refuse it. A `Float` that is not finite is written as null and reads back as
// NaN, so a saved node always reopens.
//
// Plain values; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/record.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/nodes/kinds/layer_pick.hpp"

namespace quarrend::core {

namespace script_input {
struct Int {
  int64_t min = 0;
  int64_t max = 0;
  bool has_range = false;
  int64_t value = 0;
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Int", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Int::min, rec::required);
    f("max", &Int::max, rec::required);
    f("has_range", &Int::has_range, rec::required);
    f("value", &Int::value, rec::required);
  }
  friend bool operator==(const Int&, const Int&) = default;
};
struct Float {
  double min = 0.0;
  double max = 0.0;
  bool has_range = false;
  double value = 0.0;
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Float", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Float::min, rec::required);
    f("max", &Float::max, rec::required);
    f("has_range", &Float::has_range, rec::required);
    f("value", &Float::value, rec::required);
  }
  // IEEE equality: a NaN value differs from everything, its own copy included.
  friend bool operator==(const Float&, const Float&) = default;
};
struct Map2d {
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Map2d", rec::Shape::Unit};
  friend bool operator==(const Map2d&, const Map2d&) = default;
};
struct Color {
  std::array<uint8_t, 3> value{};
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Color", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("value", &Color::value, rec::required);
  }
  friend bool operator==(const Color&, const Color&) = default;
};
struct Material {
  uint8_t value = 0;
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Material", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("value", &Material::value, rec::required);
  }
  friend bool operator==(const Material&, const Material&) = default;
};
struct Bool {
  bool value = false;
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Bool", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("value", &Bool::value, rec::required);
  }
  friend bool operator==(const Bool&, const Bool&) = default;
};
struct Text {
  std::string value;
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Text", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("value", &Text::value, rec::required);
  }
  friend bool operator==(const Text&, const Text&) = default;
};
struct Choice {
  std::vector<std::string> options;
  uint64_t value = 0;  // index into options
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Choice", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("options", &Choice::options, rec::required);
    f("value", &Choice::value, rec::required);
  }
  friend bool operator==(const Choice&, const Choice&) = default;
};
struct Layer {
  LayerPick pick = LayerPick::Any;       // the category the parameter accepts
  LayerPick chosen = LayerPick::Material;  // the category of the selected layer
  int64_t value = 0;                     // the selected layer's number within `chosen`
  static constexpr rec::VariantInfo kVariant{"ScriptInputKind", "Layer", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("pick", &Layer::pick, rec::required);
    f("chosen", &Layer::chosen, rec::required);
    f("value", &Layer::value, rec::required);
  }
  friend bool operator==(const Layer&, const Layer&) = default;
};
}  // namespace script_input

// The variant index is part of the stored forms: the first five kinds (index below
// kScriptPortKinds) are input ports.
using ScriptInputKind = std::variant<script_input::Int, script_input::Float, script_input::Map2d,
                                     script_input::Color, script_input::Material, script_input::Bool,
                                     script_input::Text, script_input::Choice, script_input::Layer>;
inline constexpr size_t kScriptPortKinds = 5;

enum class ScriptOutputKind : uint8_t { Map2d, Color, Material };

template <>
struct rec::UnitEnum<ScriptOutputKind> {
  static constexpr std::array<std::string_view, 3> names = {"Map2d", "Color", "Material"};
};

struct ScriptInput {
  std::string id;     // the key the script receives the value under; keeps values and wires
  std::string label;  // caption shown to the user
  ScriptInputKind kind;

  static constexpr std::string_view kRecordName = "ScriptInput";
  template <class F>
  static void fields(F&& f) {
    f("id", &ScriptInput::id, rec::required);
    f("label", &ScriptInput::label, rec::required);
    f("kind", &ScriptInput::kind, rec::required);
  }
  // True for the kinds that make an input port (Int, Float, Map2d, Color, Material).
  bool is_port() const { return kind.index() < kScriptPortKinds; }
  friend bool operator==(const ScriptInput&, const ScriptInput&) = default;
};

struct ScriptOutput {
  std::string id;
  std::string label;
  ScriptOutputKind kind = ScriptOutputKind::Map2d;

  static constexpr std::string_view kRecordName = "ScriptOutput";
  template <class F>
  static void fields(F&& f) {
    f("id", &ScriptOutput::id, rec::required);
    f("label", &ScriptOutput::label, rec::required);
    f("kind", &ScriptOutput::kind, rec::required);
  }
  friend bool operator==(const ScriptOutput&, const ScriptOutput&) = default;
};

// The ids behind the input ports, in port order: element k is the id of input port k. Repeated ids
// stay repeated.
std::vector<std::string> script_port_ids(const std::vector<ScriptInput>& inputs);

// The fixed-width bytes of a list of declared inputs (u64 count, then each record), measured first
// and allocated once: what the script fingerprint hashes.
Bytes script_inputs_bytes(const std::vector<ScriptInput>& inputs);

// The read contexts of the declared ports' JSON readers: text (positions, the array form of a
// kind's fields) and value trees. Both describe a null found as "unit value".
inline constexpr json::ReadContext kScriptTextContext{.positions = true, .text_forms = true, .null_is_unit = true};
inline constexpr json::ReadContext kScriptValueContext{.positions = false, .text_forms = false, .null_is_unit = true};

}  // namespace quarrend::core

// How the agent's script tools translate a script parameter to and from JSON: the description of a
// parameter for the listing, and the value an agent gives for it. Plain code, any thread.
//
//   {"id": "amount", "kind": "int", "label": "Amount", "min": 0, "max": 10, "default": 3}
//   param_value(that parameter, 1000)       -> 10 (clamped to the bounds)
//   param_value(a layer parameter, {"id": 2}) -> layer 2 of the category the parameter picks from
#pragma once

#include <string_view>

#include "core/codec/json_value.hpp"
#include "core/result.hpp"
#include "scripting/script_model.hpp"

namespace quarrend::mcp::scripts {

// The kind's name as the tools write and read it: "int", "float", "bool", "text", "choice",
// "layer", "color", "map2d".
std::string_view kind_name(const scripting::ParamKind& kind);

// {"id", "label", "kind"} and the keys of the kind: bounds and default of a number, the default of
// a flag, a text or a colour ([r, g, b]), the options and the default option's text (null when
// the index is past them) of a choice, the accepted category of a layer, a note for a map.
core::json::Value param_json(const scripting::ParamSpec& spec);

// The agent's value for the parameter, by the parameter's kind: numbers clamped to the bounds,
// a choice by index or option text, a layer as {"kind", "id"} (or a bare id when the category is
// fixed), a colour as three integers 0 to 255. A refused value fails with the text the agent
// sees ("Invalid value for '<id>'.", "Unknown layer category: <name>", ...). A map cannot be set.
[[nodiscard]] Result<scripting::ParamValue> param_value(const scripting::ParamSpec& spec, const core::json::Value& value);

}  // namespace quarrend::mcp::scripts

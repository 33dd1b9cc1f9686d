// The agent's tools over the project's definitions: the schematics an object layer carries, as
// the definition tools load and report them. The kinds and ids are in palettes.hpp.
//
// UI thread only; the loader reads files on the caller's thread.
#pragma once

#include "core/codec/json_value.hpp"
#include "core/layers/objects.hpp"
#include "core/result.hpp"
#include "mcp/app/palettes.hpp"

namespace quarrend::mcp::layers {

// Gives every schematic entry of `layer` its block volume: a copy of the loaded one of the entry of
// `previous` that matches (same source path, or for an embedded entry the same empty path and the
// same name), else read from its source path. The first file that cannot be read ends it with its
// error; the caller then drops the layer.
[[nodiscard]] Status load_schematics(core::ObjectLayer& layer, const core::ObjectLayer* previous);
// Per entry {"duplicate_of", "index", "loaded", "name", "source"}.
core::json::Value schematics_status(const core::ObjectLayer& layer);

}  // namespace quarrend::mcp::layers

// The world export tool's reading of a layer-list argument, apart so that it is tested on its own.
// Plain code, any thread.
#pragma once

#include <string>
#include <vector>

#include "core/codec/json_value.hpp"
#include "core/result.hpp"

namespace quarrend::mcp::world_export {

// The names of the layers to export from a "feature_layers" or "resource_layers" value (none when
// the key is missing). `all`: every project layer, the value unread. An array names layers by
// exact name or by id (1 = the first of `project_layers`); a value that is no array fails with
// "Layer lists expect names or ids.", an element naming no layer with "Layer <element as JSON>
// not found.". Without a value: the `stored` names that still name a layer, in stored order.
[[nodiscard]] Result<std::vector<std::string>> layer_names(const core::json::Value* value, bool all,
                                                           const std::vector<std::string>& project_layers,
                                                           const std::vector<std::string>& stored);

}  // namespace quarrend::mcp::world_export

// Layer files (".quarrendl"): one layer definition carried between projects. The reader is not in
// this build yet; every file is refused, saying so.
#pragma once

#include <filesystem>

#include "core/layers/exported_layer.hpp"
#include "core/result.hpp"

namespace quarrend::io {

[[nodiscard]] Result<core::ExportedLayer> load_layer(const std::filesystem::path& path);

}  // namespace quarrend::io

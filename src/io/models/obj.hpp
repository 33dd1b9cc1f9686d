// The OBJ reader: vertex ("v") and face ("f") lines only, faces split into fans. Normals, texture
// coordinates, groups and materials are ignored, so an OBJ model has no colours.
//
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "io/models/mesh.hpp"

namespace quarrend::io::models {

// Reads the file as UTF-8 text (errors carry "lecture de <path>"), then `load_obj_text`.
[[nodiscard]] Result<Mesh> load_obj(const std::filesystem::path& path);

// A face index n > 0 names vertex n - 1 and n < 0 counts back from the last vertex read so far;
// 0, an index out of range and a token that is not an integer are dropped. A vertex line with
// fewer than three numbers is refused with the line in the message.
[[nodiscard]] Result<Mesh> load_obj_text(std::string_view text);

}  // namespace quarrend::io::models

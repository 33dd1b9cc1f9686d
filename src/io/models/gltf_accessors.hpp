// Checked reads of glTF accessors: the accessor, its buffer view and its buffer are looked up and
// every byte the accessor spans is proven to lie inside the buffer before any is read. Sparse
// accessors and accessors without a buffer view are refused.
//
// Stateless; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/result.hpp"
#include "io/models/tinygltf.hpp"

namespace quarrend::io::models::gltf {

// Up to four components per element, converted to float (normalized integers as glTF defines
// them); components the accessor lacks read as 0, alpha as 1. `allowed_components` lists the
// element widths the caller accepts (3 for positions, 3 or 4 for colours); a scalar is 1.
[[nodiscard]] Result<std::vector<std::array<float, 4>>> read_vectors(const tinygltf::Model& model, int accessor,
                                                                      std::initializer_list<int> allowed_components);

// An index accessor of unsigned 8-, 16- or 32-bit scalars.
[[nodiscard]] Result<std::vector<uint32_t>> read_indices(const tinygltf::Model& model, int accessor);

}  // namespace quarrend::io::models::gltf

// The GLB reader: a binary glTF 2.0 file into one `Mesh`, with node transforms applied and colours
// from material base-colour factors, COLOR_0 and base-colour textures.
//
// Outside data is checked before it is read: the JSON nesting depth, the buffers (one may hold
// the binary chunk; external files are refused), every picture's size against one pixel budget
// for the whole file (pictures are decoded by io/image), every accessor, buffer view and index
// against the data it names, the node hierarchy (no cycle, bounded depth) and the mesh size.
// Every failure carries the context "lecture glTF <path>" ("lecture glTF en mémoire" for bytes).
//
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "io/models/mesh.hpp"

namespace quarrend::io::models {

// The deepest JSON nesting the reader accepts.
inline constexpr int kMaxGltfJsonDepth = 128;
// The pixels all pictures of one file may decode to, together.
inline constexpr uint64_t kMaxGltfPicturePixels = uint64_t{1} << 28;

// The file's bytes (at most kMaxModelFileBytes), then as load_gltf_bytes. Only the default scene
// is read (every scene without one); triangle primitives only, points and lines are skipped; a
// trailing partial triangle of a primitive is dropped so that later triangles keep their corners.
[[nodiscard]] Result<Mesh> load_gltf(const std::filesystem::path& path);
[[nodiscard]] Result<Mesh> load_gltf_bytes(ByteSpan bytes);

}  // namespace quarrend::io::models

// The glTF reader's second step: a parsed document into one `Mesh`. Split from gltf.hpp so that
// only the reader's own files (and their tests) see the glTF library's types.
//
// Stateless; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "io/models/mesh.hpp"
#include "io/models/tinygltf.hpp"

namespace quarrend::io::models::gltf {

// The most vertices and indices one model may produce (nodes sharing a mesh each add a copy).
inline constexpr size_t kMaxGltfVertices = size_t{1} << 25;
inline constexpr size_t kMaxGltfIndices = size_t{3} << 25;
// The deepest node hierarchy the walk follows.
inline constexpr int kMaxGltfNodeDepth = 256;

// 4 × 4, column-major (glTF's order): m[column * 4 + row].
using Mat4 = std::array<double, 16>;

// What the walk over the nodes builds up.
struct MeshBuild {
  const tinygltf::Model& model;
  Mesh mesh;
  bool has_colors = false;
  // The scene walk that last reached each node: a node reached twice in one walk is a cycle or a
  // shared child, which a glTF hierarchy (disjoint trees) never has.
  std::vector<uint32_t> reached_in_walk;
  uint32_t walk = 0;
};

// The default scene's nodes (every scene's, in order, without a default), then the checks that
// something was found, then the normals. Colours are dropped unless some primitive had a
// non-default base colour, a base-colour texture or COLOR_0.
[[nodiscard]] Result<Mesh> build_mesh(const tinygltf::Model& model);

// Appends the node's triangle primitives under parent × local, then visits its children.
[[nodiscard]] Status visit_node(MeshBuild& build, int node_index, const Mat4& parent, int depth);

// Appends one triangle primitive's vertices (transformed and coloured) and indices.
[[nodiscard]] Status append_primitive(MeshBuild& build, const tinygltf::Primitive& primitive, const Mat4& world);

}  // namespace quarrend::io::models::gltf

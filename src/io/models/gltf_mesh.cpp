/*
 * Walks the node hierarchy of a parsed glTF model and gathers its triangles into one Mesh.
 * build_mesh picks the scenes and starts visit_node at each root; visit_node multiplies the
 * transforms down the tree and hands each triangle primitive to append_primitive, which adds
 * vertices, colours and indices. The three share a MeshBuild: its mesh grows as the walk goes, and
 * its walk number must be raised before each scene. Colours are stored for every vertex during the
 * walk, and build_mesh decides only at the end whether to keep them.
 */
#include "io/models/gltf_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "io/models/gltf_accessors.hpp"
#include "io/models/texel.hpp"

namespace quarrend::io::models::gltf {
namespace {

constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Column-major product a × b: applied to a point, b acts first and a second, which is why
// visit_node passes the parent on the left.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 m{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      m[col * 4 + row] = sum;
    }
  }
  return m;
}

// A listed value, or the default when the file leaves it out; a list of another length is refused.
Result<std::vector<double>> vector_or(const std::vector<double>& given, std::vector<double> fallback, int node,
                                      const char* what) {
  if (given.empty()) return fallback;
  if (given.size() != fallback.size()) {
    return Error::invalid_data("nœud glTF " + std::to_string(node) + " : " + what + " de " +
                               std::to_string(given.size()) + " nombres au lieu de " + std::to_string(fallback.size()));
  }
  return given;
}

// The node's matrix, or translation × rotation × scale.
Result<Mat4> local_matrix(const tinygltf::Node& node, int index) {
  // A matrix wins over translation, rotation and scale, which are then not even looked at.
  if (!node.matrix.empty()) {
    if (node.matrix.size() != 16) {
      return Error::invalid_data("nœud glTF " + std::to_string(index) + " : matrice de " +
                                 std::to_string(node.matrix.size()) + " nombres au lieu de 16");
    }
    Mat4 m{};
    std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
    return m;
  }
  QRN_TRY(const auto t, vector_or(node.translation, {0, 0, 0}, index, "translation"));
  QRN_TRY(const auto q, vector_or(node.rotation, {0, 0, 0, 1}, index, "rotation"));
  QRN_TRY(const auto s, vector_or(node.scale, {1, 1, 1}, index, "échelle"));
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // Each line of this initializer is a column of the matrix. The quaternion is (x, y, z, w) and
  // the formula gives a rotation for unit length: a quarter turn about Z, (0, 0, 0.7071, 0.7071),
  // makes the first column about (0, 1, 0), so X turns into Y.
  Mat4 m{1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
         t[0],                    t[1],                    t[2],                    1};
  // Scaling whole columns is the product rotation × scale, so the scale acts along the node's own
  // axes before the rotation. The translation column is left out, or the scale would move the
  // node.
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) m[col * 4 + row] *= s[static_cast<size_t>(col)];
  }
  return m;
}

// Takes p as a point with w = 1 whatever p[3] holds, and ignores the matrix's bottom row. The sum
// is made in double and narrowed once, at the end.
std::array<float, 3> transform_point(const Mat4& m, const std::array<float, 4>& p) {
  std::array<float, 3> out{};
  for (int row = 0; row < 3; ++row) {
    out[row] = static_cast<float>(m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row]);
  }
  return out;
}

// What a primitive's material contributes: a factor and maybe a picture with its coordinate set.
struct Surface {
  std::array<float, 4> factor{1, 1, 1, 1};
  // Stays true when the texture has no usable image, so it is picture that tells whether texels
  // can be read.
  bool has_texture = false;
  int texcoord_set = 0;
  std::optional<TexelPicture> picture;
};

Result<Surface> surface_of(const tinygltf::Model& model, int material_index) {
  Surface s;
  // No material: white factor and no texture, so the surface alone does not turn colours on.
  if (material_index < 0) return s;
  if (static_cast<size_t>(material_index) >= model.materials.size()) {
    return Error::invalid_data("matériau glTF " + std::to_string(material_index) + " inexistant");
  }
  const auto& pbr = model.materials[static_cast<size_t>(material_index)].pbrMetallicRoughness;
  for (size_t c = 0; c < 4 && c < pbr.baseColorFactor.size(); ++c) s.factor[c] = static_cast<float>(pbr.baseColorFactor[c]);
  const int texture = pbr.baseColorTexture.index;
  if (texture < 0) return s;
  if (static_cast<size_t>(texture) >= model.textures.size()) {
    return Error::invalid_data("texture glTF " + std::to_string(texture) + " inexistante");
  }
  s.has_texture = true;
  s.texcoord_set = pbr.baseColorTexture.texCoord;
  const int source = model.textures[static_cast<size_t>(texture)].source;
  if (source >= 0 && static_cast<size_t>(source) < model.images.size()) {
    const tinygltf::Image& img = model.images[static_cast<size_t>(source)];
    s.picture = TexelPicture{std::max(img.width, 0), std::max(img.height, 0), img.component, img.bits,
                             ByteSpan(img.image.data(), img.image.size())};
  }
  return s;
}

std::optional<int> attribute(const tinygltf::Primitive& primitive, const std::string& name) {
  const auto it = primitive.attributes.find(name);
  if (it == primitive.attributes.end()) return std::nullopt;
  return it->second;
}

// The accessor's declared element count, for the size checks made before anything is read.
size_t declared_count(const tinygltf::Model& model, int accessor) {
  // A bad index counts as 0 and passes the size check; the read that follows then reports it with
  // its own message.
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return 0;
  return model.accessors[static_cast<size_t>(accessor)].count;
}

Error too_large() {
  return Error(ErrorKind::OutOfMemory, "modèle glTF trop grand (plus de " + std::to_string(kMaxGltfVertices) +
                                           " sommets ou " + std::to_string(kMaxGltfIndices) + " indices)");
}

}  // namespace

// Reads and checks everything before the first push_back, so an error leaves the mesh's arrays
// unchanged. Positions and colours grow together by one entry per vertex, which keeps them aligned
// across primitives.
Status append_primitive(MeshBuild& build, const tinygltf::Primitive& primitive, const Mat4& world) {
  const tinygltf::Model& model = build.model;
  Mesh& mesh = build.mesh;
  const auto position_accessor = attribute(primitive, "POSITION");
  if (!position_accessor) return ok();
  // The mesh never holds more than kMaxGltfVertices, because this check precedes each append, so
  // the subtraction cannot wrap. Testing the declared count stops an oversized primitive before
  // its data is read.
  if (declared_count(model, *position_accessor) > kMaxGltfVertices - mesh.positions.size()) return too_large();
  QRN_TRY(const auto positions, read_vectors(model, *position_accessor, {3}));
  if (positions.empty()) return ok();
  const size_t base = mesh.positions.size();

  QRN_TRY(const Surface surface, surface_of(model, primitive.material));
  // One coloured primitive turns colours on for the whole mesh; plain primitives store white, the
  // default factor, so their vertices have matching entries already.
  if (surface.has_texture || surface.factor != std::array<float, 4>{1, 1, 1, 1}) build.has_colors = true;
  std::vector<std::array<float, 4>> uvs, colors;
  if (surface.picture) {
    // Without this coordinate set uvs stays empty and the picture is left out of the colour.
    if (const auto a = attribute(primitive, "TEXCOORD_" + std::to_string(surface.texcoord_set))) {
      QRN_TRY(uvs, read_vectors(model, *a, {2}));
    }
  }
  if (const auto a = attribute(primitive, "COLOR_0")) {
    QRN_TRY(colors, read_vectors(model, *a, {3, 4}));
    build.has_colors = true;
  }

  // Indices first, so that a bad one leaves the mesh as it was.
  std::vector<uint32_t> indices;
  if (primitive.indices >= 0) {
    if (declared_count(model, primitive.indices) > kMaxGltfIndices - mesh.indices.size()) return too_large();
    QRN_TRY(indices, read_indices(model, primitive.indices));
    for (const uint32_t i : indices) {
      // Compared with this primitive's own vertex count: after base is added, a larger index would
      // name another primitive's vertex or none.
      if (i >= positions.size()) {
        return Error::invalid_data("indice glTF " + std::to_string(i) + " hors des " + std::to_string(positions.size()) +
                                   " sommets de sa primitive");
      }
    }
  } else {
    if (positions.size() > kMaxGltfIndices - mesh.indices.size()) return too_large();
    indices.resize(positions.size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
  }
  // A trailing partial triangle would shift every later primitive's triangles by its length.
  indices.resize(indices.size() - indices.size() % 3);

  mesh.positions.reserve(base + positions.size());
  mesh.colors.reserve(base + positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    mesh.positions.push_back(transform_point(world, positions[i]));
    std::array<float, 4> color = surface.factor;
    // The sources multiply: a factor of 0.5, a COLOR_0 of 0.5 and a texel of 0.8 give 0.2. A
    // vertex past the end of a shorter list skips that source.
    if (i < colors.size()) {
      for (int c = 0; c < 4; ++c) color[c] *= colors[i][c];
    }
    if (surface.picture && i < uvs.size()) {
      const auto texel = texel_at(*surface.picture, uvs[i][0], uvs[i][1]);
      for (int c = 0; c < 4; ++c) color[c] *= texel[c];
    }
    mesh.colors.push_back(color);
  }
  // base + index < kMaxGltfVertices < 2^32.
  for (const uint32_t i : indices) mesh.indices.push_back(static_cast<uint32_t>(base + i));
  return ok();
}

Status visit_node(MeshBuild& build, int node_index, const Mat4& parent, int depth) {
  const auto& nodes = build.model.nodes;
  if (node_index < 0 || static_cast<size_t>(node_index) >= nodes.size()) {
    return Error::invalid_data("nœud glTF " + std::to_string(node_index) + " inexistant");
  }
  // Roots start at depth 0, so levels 0 to 255 are accepted. The limit bounds the recursion, which
  // takes a stack frame per level.
  if (depth >= kMaxGltfNodeDepth) {
    return Error::invalid_data("hiérarchie de nœuds glTF trop profonde (plus de " + std::to_string(kMaxGltfNodeDepth) +
                               " niveaux)");
  }
  const auto slot = static_cast<size_t>(node_index);
  // Slots start at 0 and the first scene is walk 1, so 0 means not reached yet. The node is marked
  // before its children are visited; otherwise a cycle would only end at the depth limit.
  if (build.reached_in_walk[slot] == build.walk) {
    return Error::invalid_data("nœud glTF " + std::to_string(node_index) + " atteint deux fois dans la hiérarchie");
  }
  build.reached_in_walk[slot] = build.walk;
  const tinygltf::Node& node = nodes[slot];
  QRN_TRY(const Mat4 local, local_matrix(node, node_index));
  const Mat4 world = multiply(parent, local);
  if (node.mesh >= 0) {
    if (static_cast<size_t>(node.mesh) >= build.model.meshes.size()) {
      return Error::invalid_data("maillage glTF " + std::to_string(node.mesh) + " inexistant");
    }
    for (const auto& primitive : build.model.meshes[static_cast<size_t>(node.mesh)].primitives) {
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES) continue;
      QRN_CHECK(append_primitive(build, primitive, world));
    }
  }
  for (const int child : node.children) QRN_CHECK(visit_node(build, child, world, depth + 1));
  return ok();
}

Result<Mesh> build_mesh(const tinygltf::Model& model) {
  MeshBuild build{model, {}, false, std::vector<uint32_t>(model.nodes.size(), 0), 0};
  std::vector<const tinygltf::Scene*> scenes;
  if (model.defaultScene >= 0) {
    if (static_cast<size_t>(model.defaultScene) >= model.scenes.size()) {
      return Error::invalid_data("scène glTF par défaut " + std::to_string(model.defaultScene) + " inexistante");
    }
    scenes.push_back(&model.scenes[static_cast<size_t>(model.defaultScene)]);
  } else {
    for (const auto& scene : model.scenes) scenes.push_back(&scene);
  }
  for (const tinygltf::Scene* scene : scenes) {
    ++build.walk;  // each scene is a walk of its own: two scenes may share their nodes
    for (const int root : scene->nodes) QRN_CHECK(visit_node(build, root, kIdentity, 0));
  }
  if (build.mesh.positions.empty()) return Error::invalid_data("le fichier glTF ne contient aucun sommet");
  if (build.mesh.indices.empty()) return Error::invalid_data("le fichier glTF ne contient aucune face triangulée");
  if (!build.has_colors) build.mesh.colors.clear();
  build.mesh.recompute_normals();
  // mesh is a member, not a local variable, so without std::move the return would copy its arrays.
  return std::move(build.mesh);
}

}  // namespace quarrend::io::models::gltf

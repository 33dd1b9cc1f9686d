// The preview of an imported 3D model before it is voxelized: `MeshPreview` draws the triangle
// mesh in its vertex colours (grey when it has none) with two-sided diffuse light over the object
// preview's sky, into a 512 × 512 offscreen target that the GUI shows as an image.
//
// The thread that owns the device.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io/models/mesh.hpp"
#include "render/gpu/gpu.hpp"
#include "render/math.hpp"
#include "render/object_preview.hpp"

namespace quarrend::render {

namespace mesh_preview {

// The GPU vertex: 40 bytes.
struct Vertex {
  float pos[3] = {0.0f, 0.0f, 0.0f};
  float normal[3] = {0.0f, 1.0f, 0.0f};
  float color[4] = {0.62f, 0.63f, 0.66f, 1.0f};
};
static_assert(sizeof(Vertex) == 40);

// The grey of a mesh without one colour per position.
inline constexpr std::array<float, 4> kGrey = {0.62f, 0.63f, 0.66f, 1.0f};

// One vertex per position: its normal ((0, 1, 0) past the normals' end) and its colour when the
// mesh has exactly one per position, else the grey.
std::vector<Vertex> vertices_of(const io::models::Mesh& mesh);

}  // namespace mesh_preview

class MeshPreview {
 public:
  static constexpr uint32_t kSide = 512;

  static MeshPreview make(const gpu::Device& device);
  // Replaces the mesh drawn; one without positions or indices leaves only the sky.
  void set_mesh(const gpu::Device& device, const io::models::Mesh& mesh);
  // Clears, draws the sky and the mesh seen through `mvp`; returns the colour target's GUI id.
  uintptr_t render(const gpu::Device& device, gpu::Queue& queue, const math::Mat4& mvp);

  uintptr_t texture_id() const { return texture_id_; }
  const gpu::Texture& color_target() const { return targets_.color; }
  uint32_t index_count() const { return index_count_; }

 private:
  object_preview::Targets targets_;
  gpu::RenderPipeline mesh_, sky_;
  gpu::BindGroupLayout layout_;
  gpu::BindGroup group_;
  gpu::Buffer uniforms_, vertices_, indices_;
  uint32_t index_count_ = 0;
  uintptr_t texture_id_ = 0;
};

}  // namespace quarrend::render

// The imported-model preview.
#include "render/mesh_preview.hpp"

#include <algorithm>
#include <string>

#include "render/gpu/shader_sources.hpp"
#include "render/object_preview.hpp"

namespace quarrend::render {

namespace mesh_preview {

// Turns an imported mesh into GPU buffers and draws it over the sky in one render pass. make
// builds the targets, both pipelines and the uniform block once; set_mesh converts the mesh
// through vertices_of and replaces the buffers; render writes the uniforms, then draws the sky
// and, if there is a mesh, its triangles. The handles and index_count_ set by set_mesh are what
// render tests, so a preview without a mesh still gives a valid image.
std::vector<Vertex> vertices_of(const io::models::Mesh& mesh) {
  const bool coloured = mesh.colors.size() == mesh.positions.size();
  std::vector<Vertex> out(mesh.positions.size());
  for (size_t i = 0; i < out.size(); ++i) {
    Vertex& v = out[i];
    std::copy(mesh.positions[i].begin(), mesh.positions[i].end(), v.pos);
    // Positions past the end of the normals keep the upward normal that Vertex starts with.
    if (i < mesh.normals.size()) std::copy(mesh.normals[i].begin(), mesh.normals[i].end(), v.normal);
    const std::array<float, 4>& c = coloured ? mesh.colors[i] : kGrey;
    std::copy(c.begin(), c.end(), v.color);
  }
  return out;
}

}  // namespace mesh_preview

MeshPreview MeshPreview::make(const gpu::Device& device) {
  using namespace gpu;
  MeshPreview p;
  p.targets_ = object_preview::make_targets(device, "mesh_preview", kSide);
  const ShaderModule module =
      device.create_shader_module({"mesh_preview", object_preview::with_sky(shader_source("mesh_preview.glsl"))});
  p.layout_ = device.create_bind_group_layout(
      {"mesh_preview",
       {{0, ShaderStage::Vertex | ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform, false, 0}}}});
  // Stride and offsets repeat the layout of mesh_preview::Vertex by hand: position at 0, normal at
  // 12, colour at 24, 40 bytes in all. A change to that struct has to be made here too.
  const VertexBufferLayout vertex = {
      40,
      VertexStepMode::Vertex,
      {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32x3, 12, 1}, {VertexFormat::Float32x4, 24, 2}}};
  p.mesh_ = object_preview::make_pipeline(device, module, p.layout_, "mesh_preview", "vs_main", "fs_main", {vertex}, true,
                                          CompareFunction::Less);
  // The sky takes no vertex buffer and neither tests nor writes depth, so the depth target still
  // holds its clear value when the mesh is drawn over it.
  p.sky_ = object_preview::make_pipeline(device, module, p.layout_, "mesh_preview_sky", "vs_sky", "fs_sky", {}, false,
                                         CompareFunction::Always);
  // 160 bytes are the 40 floats that render fills: mvp at 0, its inverse at 16, the light at 32
  // and the grey at 36, counted in floats.
  p.uniforms_ = device.create_buffer({"mesh_preview_uniforms", 160, BufferUsage::Uniform | BufferUsage::CopyDst, false});
  p.group_ = device.create_bind_group({"mesh_preview", p.layout_, {{0, BufferBinding{p.uniforms_, 0, std::nullopt}}}});
  // The id can be kept because the targets are not replaced after this point.
  p.texture_id_ = p.targets_.color.native_id();
  return p;
}

void MeshPreview::set_mesh(const gpu::Device& device, const io::models::Mesh& mesh) {
  const std::vector<mesh_preview::Vertex> vertices = mesh_preview::vertices_of(mesh);
  // Dropping the handles and the count makes render skip the mesh, and no buffer of zero length is
  // requested.
  if (vertices.empty() || mesh.indices.empty()) {
    vertices_ = {};
    indices_ = {};
    index_count_ = 0;
    return;
  }
  vertices_ = device.create_buffer_init(
      "mesh_preview_vertices",
      {reinterpret_cast<const uint8_t*>(vertices.data()), vertices.size() * sizeof(mesh_preview::Vertex)},
      gpu::BufferUsage::Vertex);
  indices_ = device.create_buffer_init(
      "mesh_preview_indices",
      {reinterpret_cast<const uint8_t*>(mesh.indices.data()), mesh.indices.size() * sizeof(uint32_t)},
      gpu::BufferUsage::Index);
  index_count_ = static_cast<uint32_t>(mesh.indices.size());
}

uintptr_t MeshPreview::render(const gpu::Device& device, gpu::Queue& queue, const math::Mat4& mvp) {
  using namespace gpu;
  std::array<float, 40> u{};
  // A singular mvp gives the identity here, so the uniforms stay finite.
  const math::Mat4 inv = math::invert(mvp);
  std::copy(mvp.begin(), mvp.end(), u.begin());
  std::copy(inv.begin(), inv.end(), u.begin() + 16);
  std::copy(object_preview::kLight.begin(), object_preview::kLight.end(), u.begin() + 32);
  std::copy(mesh_preview::kGrey.begin(), mesh_preview::kGrey.end(), u.begin() + 36);
  // Written before the submit below, so that the pass reads this call's matrices.
  queue.write_buffer(uniforms_, 0, {reinterpret_cast<const uint8_t*>(u.data()), sizeof(u)});

  CommandEncoder encoder = device.create_command_encoder();
  RenderPassDescriptor pass;
  pass.label = "mesh_preview";
  pass.color_attachments = {{targets_.color_view, LoadOp::Clear, Color{0.07, 0.08, 0.10, 1.0}}};
  pass.depth_stencil_attachment = RenderPassDepthAttachment{targets_.depth_view, LoadOp::Clear, 1.0f, false};
  RenderPass rp = encoder.begin_render_pass(pass);
  rp.set_pipeline(sky_);
  rp.set_bind_group(0, group_);
  // Three vertices without a buffer: the vertex shader has to make the positions of the sky
  // triangle itself.
  rp.draw(3, 1);
  if (vertices_ && indices_ && index_count_ > 0) {
    rp.set_pipeline(mesh_);
    rp.set_bind_group(0, group_);
    rp.set_vertex_buffer(0, vertices_);
    rp.set_index_buffer(indices_, IndexFormat::Uint32);
    rp.draw_indexed(index_count_, 1, 0, 0, 0);
  }
  rp.end();
  queue.submit(encoder.finish());
  return texture_id_;
}

}  // namespace quarrend::render

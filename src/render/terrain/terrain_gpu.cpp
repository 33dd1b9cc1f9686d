// Creation of the terrain renderer's project-independent GPU objects, in a fixed order.
#include "render/terrain/terrain_gpu.hpp"

#include <algorithm>
#include <cstring>

#include "render/object_preview.hpp"
#include "render/terrain/terrain_shader.hpp"

namespace quarrend::render::terrain3d {

namespace {

using namespace gpu;

constexpr uint32_t kSteps = 64;
constexpr uint32_t kSide = kSteps + 1;

template <class T>
std::span<const uint8_t> bytes_of(const std::vector<T>& v) {
  return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

BindGroupLayoutEntry texture_entry(uint32_t binding, uint32_t visibility, TextureSampleType type) {
  return {binding, visibility, TextureBindingLayout{type, TextureViewDimension::D2Array, false}};
}

BindGroupLayoutDescriptor terrain_layout_descriptor() {
  constexpr uint32_t both = ShaderStage::Vertex | ShaderStage::Fragment;
  constexpr uint32_t frag = ShaderStage::Fragment;
  using T = TextureSampleType;
  BindGroupLayoutDescriptor d = {"terrain",
                                 {{0, both, BufferBindingLayout{BufferBindingType::Uniform, false, 0}},
                                  texture_entry(1, both, T::Sint),
                                  texture_entry(2, both, T::Uint),
                                  texture_entry(3, both, T::Sint),
                                  texture_entry(4, both, T::Uint),
                                  texture_entry(5, frag, T::Float),
                                  {6, frag, SamplerBindingLayout{SamplerBindingType::Filtering}},
                                  {7, both, BufferBindingLayout{BufferBindingType::ReadOnlyStorage, false, 0}},
                                  texture_entry(8, both, T::Sint),
                                  texture_entry(9, both, T::Uint),
                                  texture_entry(10, frag, T::Uint),
                                  texture_entry(11, both, T::Sint),
                                  texture_entry(12, both, T::Uint),
                                  texture_entry(13, frag, T::Uint),
                                  texture_entry(14, both, T::Uint),
                                  texture_entry(15, both, T::Uint)}};
  uint32_t binding = kFirstSplitBinding;
  for (PageChannel ch : kSplitOrder) {
    const bool signed_texels = ch == kHeight || ch == kTileWater;
    const uint32_t stages = ch == kSelection ? frag : both;
    for (uint32_t k = 1; k < kCoarseArrays; ++k) {
      d.entries.push_back(texture_entry(binding++, stages, signed_texels ? T::Sint : T::Uint));
    }
  }
  return d;
}

// Uniforms, a float texture array and its filtering sampler.
BindGroupLayoutDescriptor textured_layout_descriptor(std::string label) {
  return {std::move(label),
          {{0, ShaderStage::Vertex | ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform, false, 0}},
           texture_entry(1, ShaderStage::Fragment, TextureSampleType::Float),
           {2, ShaderStage::Fragment, SamplerBindingLayout{SamplerBindingType::Filtering}}}};
}

VertexBufferLayout patch_vertex_layout() { return {12, VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}}}; }

// The patch instance record at locations `first` to `first + 2`.
VertexBufferLayout patch_instance_layout(uint32_t first) {
  return {16,
          VertexStepMode::Instance,
          {{VertexFormat::Float32x2, 0, first}, {VertexFormat::Float32, 8, first + 1}, {VertexFormat::Uint32, 12, first + 2}}};
}

VertexBufferLayout blocky_vertex_layout() {
  return {40,
          VertexStepMode::Vertex,
          {{VertexFormat::Float32x2, 0, 0},
           {VertexFormat::Float32x2, 8, 1},
           {VertexFormat::Float32x2, 16, 2},
           {VertexFormat::Float32, 24, 3},
           {VertexFormat::Float32x3, 28, 4}}};
}

VertexBufferLayout billboard_instance_layout() {
  return {32,
          VertexStepMode::Instance,
          {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Uint32, 12, 1}, {VertexFormat::Float32x2, 16, 2}}};
}

struct PipelineSpec {
  const char* label;
  const char* vertex_entry;
  const char* fragment_entry;
  std::vector<VertexBufferLayout> buffers;
  PrimitiveTopology topology;
  bool depth_write;
  CompareFunction compare;
  bool blend;
};

// Pipeline layout and pipeline, both labelled `spec.label`, with the settings every terrain
// pipeline shares.
RenderPipeline make_pipeline(const Device& device, const ShaderModule& module, const BindGroupLayout& layout,
                             TextureFormat format, const PipelineSpec& spec) {
  RenderPipelineDescriptor d;
  d.label = spec.label;
  d.layout = device.create_pipeline_layout({spec.label, {layout}});
  d.vertex_module = module;
  d.vertex_entry = spec.vertex_entry;
  d.buffers = spec.buffers;
  d.fragment_module = module;
  d.fragment_entry = spec.fragment_entry;
  ColorTargetState target;
  target.format = format;
  if (spec.blend) target.blend = alpha_blending();
  d.targets = {target};
  d.topology = spec.topology;
  d.front_ccw = true;
  d.cull_back = false;
  d.depth_stencil = DepthStencilState{TextureFormat::Depth24Plus, spec.depth_write, spec.compare};
  return device.create_render_pipeline(d);
}

SamplerDescriptor clamped_nearest(std::string label) {
  SamplerDescriptor d;
  d.label = std::move(label);
  return d;
}

ModelMeshes empty_meshes(const Device& device, const char* vertices, const char* indices) {
  ModelMeshes m;
  m.vertices = device.create_buffer({vertices, 0, BufferUsage::Vertex, false});
  m.indices = device.create_buffer({indices, 0, BufferUsage::Index, false});
  return m;
}

InstanceBuffer instances(const Device& device, const char* label) {
  InstanceBuffer b;
  b.buffer = device.create_buffer(
      {label, kStartInstances * kVoxelInstanceBytes, BufferUsage::Vertex | BufferUsage::CopyDst, false});
  b.capacity = kStartInstances;
  return b;
}

void push_blocky_vertex(std::vector<float>& out, float cx, float cz, float self_x, float self_z, float other_x,
                        float other_z, float role, float nx, float ny, float nz) {
  out.insert(out.end(), {cx, cz, self_x, self_z, other_x, other_z, role, nx, ny, nz});
}

}  // namespace

PatchMesh build_patch_mesh() {
  PatchMesh m;
  for (uint32_t z = 0; z <= kSteps; ++z) {
    for (uint32_t x = 0; x <= kSteps; ++x) m.vertices.insert(m.vertices.end(), {float(x), float(z), 0.0f});
  }
  for (uint32_t z = 0; z < kSteps; ++z) {
    for (uint32_t x = 0; x < kSteps; ++x) {
      const uint32_t i = z * kSide + x;
      // Both triangles end with vertex (x + 1, z), which carries the quad's reads to its fragments
      // as flat values (the last vertex provokes).
      m.indices.insert(m.indices.end(), {i, i + kSide, i + 1, i + kSide, i + kSide + 1, i + 1});
    }
  }
  // Borders: row z = 0, row z = 64, column x = 0, column x = 64.
  const std::array<std::pair<uint32_t, uint32_t>, 4> borders = {
      std::pair{0u, 1u}, std::pair{kSteps * kSide, 1u}, std::pair{0u, kSide}, std::pair{kSteps, kSide}};
  for (const auto& [start, stride] : borders) {
    const uint32_t base = static_cast<uint32_t>(m.vertices.size() / 3);
    for (uint32_t k = 0; k <= kSteps; ++k) {
      const uint32_t e = start + k * stride;
      m.vertices.insert(m.vertices.end(), {m.vertices[e * 3], m.vertices[e * 3 + 1], 1.0f});
    }
    for (uint32_t k = 0; k < kSteps; ++k) {
      const uint32_t e0 = start + k * stride, e1 = start + (k + 1) * stride;
      // Both end with the skirt vertex below e0, which carries the skirt quad's reads.
      m.indices.insert(m.indices.end(), {e1, e0, base + k, base + k + 1, e1, base + k});
    }
  }
  return m;
}

BlockyMesh build_blocky_mesh() {
  struct Wall {
    float a0x, a0z, a1x, a1z, nx, nz, ox, oz;
  };
  constexpr std::array<Wall, 4> walls = {Wall{1, 0, 1, 1, 1, 0, 1, 0}, Wall{0, 0, 0, 1, -1, 0, -1, 0},
                                         Wall{0, 1, 1, 1, 0, 1, 0, 1}, Wall{0, 0, 1, 0, 0, -1, 0, -1}};
  BlockyMesh m;
  m.vertices.reserve(size_t{kSteps} * kSteps * 20 * 10);
  m.indices.reserve(kBlockyIndexCount);
  for (uint32_t r = 0; r < kSteps; ++r) {
    for (uint32_t c = 0; c < kSteps; ++c) {
      const float fc = float(c), fr = float(r), sx = fc + 0.5f, sz = fr + 0.5f;
      uint32_t b = static_cast<uint32_t>(m.vertices.size() / 10);
      for (const auto& [dx, dz] : {std::pair{0.f, 0.f}, std::pair{1.f, 0.f}, std::pair{0.f, 1.f}, std::pair{1.f, 1.f}}) {
        push_blocky_vertex(m.vertices, fc + dx, fr + dz, sx, sz, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
      }
      m.indices.insert(m.indices.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
      for (const Wall& w : walls) {
        b = static_cast<uint32_t>(m.vertices.size() / 10);
        const float ox = sx + w.ox, oz = sz + w.oz;
        push_blocky_vertex(m.vertices, fc + w.a0x, fr + w.a0z, sx, sz, ox, oz, 2.0f, w.nx, 0.0f, w.nz);
        push_blocky_vertex(m.vertices, fc + w.a0x, fr + w.a0z, sx, sz, ox, oz, 1.0f, w.nx, 0.0f, w.nz);
        push_blocky_vertex(m.vertices, fc + w.a1x, fr + w.a1z, sx, sz, ox, oz, 2.0f, w.nx, 0.0f, w.nz);
        push_blocky_vertex(m.vertices, fc + w.a1x, fr + w.a1z, sx, sz, ox, oz, 1.0f, w.nx, 0.0f, w.nz);
        m.indices.insert(m.indices.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
      }
    }
  }
  return m;
}

namespace {

// The pipeline settings of a terrain pass.
PipelineSpec terrain_pass_spec(PaintPass pass) {
  using PT = PrimitiveTopology;
  using CF = CompareFunction;
  const std::vector<VertexBufferLayout> patch = {patch_vertex_layout(), patch_instance_layout(1)};
  switch (pass) {
    case PaintPass::Terrain: return {"terrain", "vs_terrain", "fs_terrain", patch, PT::TriangleList, true, CF::Less, false};
    case PaintPass::Water: return {"water", "vs_water", "fs_water", patch, PT::TriangleList, false, CF::LessEqual, true};
    case PaintPass::Map: return {"map2d", "vs_map", "fs_map", {}, PT::TriangleStrip, false, CF::Always, false};
    case PaintPass::Sky: return {"sky", "vs_sky", "fs_sky", {}, PT::TriangleList, false, CF::LessEqual, false};
    default:
      return {"blocky", "vs_blocky", "fs_blocky", {blocky_vertex_layout(), patch_instance_layout(5)},
              PT::TriangleList, true, CF::Less, false};
  }
}

}  // namespace

uint32_t parts_read(PaintPass pass) {
  constexpr uint32_t shading = kPartSelection | kPartSubmersion | kPartOverlay | kPartTextures | kPartMixes;
  switch (pass) {
    case PaintPass::Terrain: return shading | kPartMapEdge;
    case PaintPass::Blocky: return shading;
    case PaintPass::Map: return kPartSelection | kPartOverlay | kPartTextures | kPartMixes;
    case PaintPass::Sky:
    case PaintPass::Water: return kPartSubmersion;
    default: return 0;
  }
}

uint32_t pass_parts(PaintPass pass, uint32_t parts) {
  return (parts & parts_read(pass)) | (kAllParts & ~parts_read(pass));
}

bool reaches_map_edge(const Instance& patch, float width, float depth) {
  // The shader's edge test on the patch's cells, origin … origin + 64 steps.
  const float extent = static_cast<float>(kPatchQuads) * patch.lod_step;
  return !(patch.origin[0] > 0.5f && patch.origin[1] > 0.5f && patch.origin[0] + extent < width - 1.5f &&
           patch.origin[1] + extent < depth - 1.5f);
}

namespace {

RenderPipeline billboard_pipeline(const Device& device, const TerrainGpu& t) {
  const ShaderModule module = device.create_shader_module({"billboard", billboard_shader()});
  return make_pipeline(device, module, t.billboard_layout, t.format,
                       {"billboard", "vs_billboard", "fs_billboard", {billboard_instance_layout()},
                        PrimitiveTopology::TriangleStrip, true, CompareFunction::Less, false});
}

RenderPipeline block_model_pipeline(const Device& device, const TerrainGpu& t) {
  const ShaderModule module = device.create_shader_module({"ghost_voxel", std::string(block_model_shader())});
  return make_pipeline(device, module, t.block_model_layout, t.format,
                       {"ghost_voxel", "vs_main", "fs_main", object_preview::block_model_buffers(),
                        PrimitiveTopology::TriangleList, true, CompareFunction::Less, false});
}

// The bit of a pass in TerrainGpu::built_passes.
uint32_t pass_bit(PaintPass pass) { return 1u << static_cast<uint32_t>(pass); }

}  // namespace

RenderPipeline& TerrainGpu::full_program(PaintPass pass) {
  switch (pass) {
    case PaintPass::Terrain: return terrain;
    case PaintPass::Water: return water;
    case PaintPass::Map: return map2d;
    case PaintPass::Sky: return sky;
    case PaintPass::Blocky: return blocky;
    case PaintPass::Billboards: return billboard;
    default: return ghost_voxel;
  }
}

void TerrainGpu::build_terrain_pipelines(const Device& device, bool one_array) {
  one_coarse_array = one_array;
  part_programs.clear();
  for (PaintPass pass : {PaintPass::Terrain, PaintPass::Water, PaintPass::Map, PaintPass::Sky, PaintPass::Blocky}) {
    full_program(pass) = {};
    built_passes &= ~pass_bit(pass);
  }
  if (programs_when_drawn) return;
  const ShaderModule terrain_module = device.create_shader_module({"terrain", terrain_shader(one_array)});
  for (PaintPass pass : {PaintPass::Terrain, PaintPass::Water, PaintPass::Map, PaintPass::Sky, PaintPass::Blocky}) {
    full_program(pass) = make_pipeline(device, terrain_module, terrain_layout, format, terrain_pass_spec(pass));
    built_passes |= pass_bit(pass);
  }
}

void TerrainGpu::build_program(const Device& device, PaintPass pass, uint32_t parts) {
  const bool terrain_pass = parts_read(pass) != 0;
  const uint32_t kept = terrain_pass ? pass_parts(pass, parts) : kAllParts;
  if (kept != kAllParts) {
    if (part_programs.contains({pass, kept})) return;
    const ShaderModule module = device.create_shader_module({"terrain", terrain_shader(one_coarse_array, kept)});
    part_programs[{pass, kept}] = make_pipeline(device, module, terrain_layout, format, terrain_pass_spec(pass));
    return;
  }
  // A program tried once is not tried again: a rejected one is reported once, as at `make`.
  if ((built_passes & pass_bit(pass)) != 0) return;
  if (pass == PaintPass::Covers || pass == PaintPass::Objects) {
    built_passes |= pass_bit(PaintPass::Covers) | pass_bit(PaintPass::Objects);
    ghost_voxel = block_model_pipeline(device, *this);
    return;
  }
  built_passes |= pass_bit(pass);
  if (pass == PaintPass::Billboards) {
    billboard = billboard_pipeline(device, *this);
    return;
  }
  const ShaderModule module = device.create_shader_module({"terrain", terrain_shader(one_coarse_array)});
  full_program(pass) = make_pipeline(device, module, terrain_layout, format, terrain_pass_spec(pass));
}

const RenderPipeline& TerrainGpu::program(PaintPass pass, uint32_t parts) const {
  const auto found = part_programs.find({pass, pass_parts(pass, parts)});
  if (found != part_programs.end()) return found->second;
  switch (pass) {
    case PaintPass::Terrain: return terrain;
    case PaintPass::Water: return water;
    case PaintPass::Map: return map2d;
    case PaintPass::Sky: return sky;
    default: return blocky;
  }
}

TerrainGpu TerrainGpu::make(const Device& device, TextureFormat format, Programs programs) {
  TerrainGpu t;
  t.format = format;
  t.programs_when_drawn = programs == Programs::WhenDrawn;
  // 1-3: the terrain layout, then the module and its five pipelines (when all are built now).
  t.terrain_layout = device.create_bind_group_layout(terrain_layout_descriptor());
  t.build_terrain_pipelines(device, true);
  // 4: billboards.
  BindGroupLayoutDescriptor billboard_layout = textured_layout_descriptor("billboard");
  for (uint32_t k = 1; k < kThumbArrays; ++k) {
    billboard_layout.entries.push_back(texture_entry(kFirstThumbBinding + k - 1, ShaderStage::Fragment, TextureSampleType::Float));
  }
  t.billboard_layout = device.create_bind_group_layout(billboard_layout);
  if (!t.programs_when_drawn) t.build_program(device, PaintPass::Billboards, kAllParts);
  t.billboard_sampler = device.create_sampler(clamped_nearest("billboard_sampler"));
  // 5: block models.
  t.block_model_layout = device.create_bind_group_layout(textured_layout_descriptor("ghost_voxel"));
  if (!t.programs_when_drawn) t.build_program(device, PaintPass::Objects, kAllParts);
  t.ghost_voxel_sampler = device.create_sampler(clamped_nearest("ghost_voxel_sampler"));
  // 6: placed-object meshes, empty, and their instances.
  t.object_meshes = empty_meshes(device, "block_mesh_vertices", "block_mesh_indices");
  t.ghost_instances = instances(device, "ghost_instances");
  // 7: the two static meshes.
  const PatchMesh patch_mesh = build_patch_mesh();
  t.patch_vertices = device.create_buffer_init("patch_vertices", bytes_of(patch_mesh.vertices), BufferUsage::Vertex);
  t.patch_indices = device.create_buffer_init("patch_indices", bytes_of(patch_mesh.indices), BufferUsage::Index);
  t.patch_index_count = static_cast<uint32_t>(patch_mesh.indices.size());
  const BlockyMesh blocky_mesh = build_blocky_mesh();
  t.blocky_vertices = device.create_buffer_init("blocky_vertices", bytes_of(blocky_mesh.vertices), BufferUsage::Vertex);
  t.blocky_indices = device.create_buffer_init("blocky_indices", bytes_of(blocky_mesh.indices), BufferUsage::Index);
  t.blocky_index_count = static_cast<uint32_t>(blocky_mesh.indices.size());
  // 8: the block texture sampler.
  SamplerDescriptor block;
  block.label = "block_tex_sampler";
  block.address_mode_u = block.address_mode_v = AddressMode::Repeat;
  block.address_mode_w = AddressMode::ClampToEdge;
  block.mag_filter = FilterMode::Nearest;
  block.min_filter = FilterMode::Linear;
  block.mipmap_filter = FilterMode::Linear;
  t.block_tex_sampler = device.create_sampler(block);
  // 9: ground-cover meshes, empty, and their instances.
  t.cover_meshes = empty_meshes(device, "cover_mesh_vertices", "cover_mesh_indices");
  t.cover_instances = instances(device, "cover_instances");
  // 10: the device's layer limit.
  t.max_layers = device.limits().max_texture_array_layers;
  return t;
}

}  // namespace quarrend::render::terrain3d

// The orbit object preview, its instance lists, texture arrays and camera.
#include "render/object_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "io/block_sources/block_sources.hpp"
#include "render/block_provider.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/gpu/shader_sources.hpp"

namespace quarrend::render {

namespace object_preview {

namespace {

// Turns schematics and preview scenes into lists of block instances and draws them over a sky, one
// instanced draw per model. The free functions build the instances, the texture array, the
// pipeline parts and the orbit camera, partly for use by other previews. In ObjectPreview, make
// comes first, ensure_textures or set_palette loads the models and textures, and render draws
// instances whose entries came from that same palette. Instances carry a range number that indexes
// ranges_, so a list built for another palette would show the wrong models.
constexpr float kOriginTint[4] = {1.0f, 0.35f, 0.35f, 1.0f};
constexpr float kMarkerTint[4] = {1.0f, 0.2f, 0.2f, 2.0f};

// An index past the entries gets a default entry instead of reading out of bounds, so lists can be
// built before the palette's models exist.
PaletteEntry entry_at(std::span<const PaletteEntry> entries, size_t index) {
  return index < entries.size() ? entries[index] : PaletteEntry{};
}

VoxelInstance make_instance(float x, float y, float z, PaletteEntry e, const float (&tint)[4]) {
  VoxelInstance v;
  v.ipos[0] = x;
  v.ipos[1] = y;
  v.ipos[2] = z;
  v.base_layer = e.base_layer;
  std::copy(std::begin(tint), std::end(tint), v.tint);
  v.range = e.range;
  return v;
}

constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// What the lists need of one palette index, looked up once per index instead of per block: whether
// it is drawn (a flag in the air mask that is false) and its entry.
struct Slot {
  bool solid = false;
  PaletteEntry entry;
};
// There is one slot per air-mask flag, not per entry: a missing entry still leaves the block
// drawn, with the default entry, while an index past the mask is not drawn at all.
std::vector<Slot> slots_of(const core::Schematic& s, std::span<const PaletteEntry> entries) {
  std::vector<Slot> slots(s.air_mask.size());
  for (size_t p = 0; p < slots.size(); ++p) slots[p] = {!s.air_mask[p], entry_at(entries, p)};
  return slots;
}

// The schematic's blocks one horizontal layer at a time: palette indices of block i (0 past a
// short array) and whether they are drawn.
class Layers {
 public:
  // Keeps a reference to the schematic, which must outlive this object and stay unchanged between
  // counting and filling.
  Layers(const core::Schematic& s, std::span<const PaletteEntry> entries)
      : s_(s), slots_(slots_of(s, entries)), w_(s.size[0]), l_(s.size[2]), plane_(w_ * l_) {}

  bool solid(size_t i) const {
    const uint16_t p = i < s_.blocks.size() ? s_.blocks[i] : 0;
    return p < slots_.size() && slots_[p].solid;
  }
  // Drawn blocks of layer y.
  uint64_t count(size_t y) const { return count_in(y * plane_, (y + 1) * plane_); }
  // Drawn blocks before block `end`.
  uint64_t count_before(size_t end) const { return count_in(0, end); }
  // Writes the drawn blocks of layer y in storage order from `out` on, at most `room` of them.
  void fill(size_t y, VoxelInstance* out, uint64_t room) const {
    // Storage order is x fastest, then z, then y. With w = 4 and l = 3 a layer has 12 blocks, and
    // block x = 1, y = 2, z = 1 is number 2 × 12 + 1 × 4 + 1 = 29.
    size_t i = y * plane_;
    for (size_t z = 0; z < l_; ++z) {
      for (size_t x = 0; x < w_; ++x, ++i) {
        // Tested before each write, so the layer that crosses the instance limit stops exactly at
        // the end of the list.
        if (room == 0) return;
        if (!solid(i)) continue;
        // solid(i) has already shown that this palette index lies within slots_, so the lookup
        // needs no check of its own.
        const PaletteEntry e = slots_[i < s_.blocks.size() ? s_.blocks[i] : 0].entry;
        *out++ = make_instance(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), e, kWhite);
        --room;
      }
    }
  }

 private:
  uint64_t count_in(size_t from, size_t to) const {
    uint64_t n = 0;
    for (size_t i = from; i < to; ++i) n += solid(i) ? 1 : 0;
    return n;
  }

  const core::Schematic& s_;
  std::vector<Slot> slots_;
  // plane_ is computed from w_ and l_, and members are initialised in the order of their
  // declaration, so it has to stay behind them.
  size_t w_, l_, plane_;
};

// What both lists start from: the non-air blocks in storage order, at most `max_instances`,
// with room reserved for `extra` more instances when the bound allows. Counted first, so a list
// never reserves more than it keeps; the layers are counted and written in parallel, each from its
// own offset, so the list is the same whatever the thread count.
ObjectInstances block_instances(const core::Schematic& s, std::span<const PaletteEntry> entries,
                                size_t max_instances, size_t extra) {
  ObjectInstances out;
  const size_t w = s.size[0], h = s.size[1], l = s.size[2];
  const Layers layers(s, entries);
  // One more element than layers: each task writes only first[y + 1], so the tasks share no
  // element and first[0] stays 0.
  std::vector<uint64_t> first(h + 1, 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, h, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t y = r.begin(); y < r.end(); ++y) first[y + 1] = layers.count(y);
  });
  // Running sums turn counts into start offsets. Layers with 3, 0 and 5 drawn blocks give 0, 3, 3,
  // 8; with a limit of 6, kept is 6, dropped is 2, and layer 2 starts at 3 with room for 3.
  for (size_t y = 0; y < h; ++y) first[y + 1] += first[y];
  const uint64_t solid = first[h];
  const uint64_t kept = std::min<uint64_t>(solid, max_instances);
  out.dropped = solid - kept;
  // Reserving the extra room now spares instances_for a reallocation while it appends the ground
  // and the marker.
  out.instances.reserve(static_cast<size_t>(std::min<uint64_t>(kept + extra, max_instances)));
  out.instances.resize(static_cast<size_t>(kept));
  // The tasks write through this pointer into disjoint parts of the list, so the list must not be
  // resized until they are done.
  VoxelInstance* const base = out.instances.data();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, h, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t y = r.begin(); y < r.end(); ++y) {
      // Layers that start at or past the limit are skipped; the test also keeps the unsigned
      // difference from wrapping below zero.
      if (first[y] < kept) layers.fill(y, base + first[y], kept - first[y]);
    }
  });
  out.center = {static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f, static_cast<float>(l) / 2.0f};
  // The 1 in the list keeps the size positive for a schematic without extent.
  out.size = static_cast<float>(std::max<size_t>({w, h, l, 1}));
  return out;
}

// The palette index of block i (0 past a short array).
uint16_t palette_index(const core::Schematic& s, size_t i) { return i < s.blocks.size() ? s.blocks[i] : 0; }

}  // namespace

ObjectInstances instances_for(const core::Schematic& s, std::span<const PaletteEntry> entries, size_t max_instances) {
  const size_t w = s.size[0], l = s.size[2];
  // The extra room is one ground tile per column, w × l, plus one marker.
  ObjectInstances out = block_instances(s, entries, max_instances, w * l + 1);
  const auto& o = s.origin;
  bool origin_block = false;
  // The cast turns a negative coordinate into a huge one, −1 into 4294967295, so one comparison
  // per axis rejects both sides of the box.
  if (static_cast<uint32_t>(o[0]) < s.size[0] && static_cast<uint32_t>(o[1]) < s.size[1] &&
      static_cast<uint32_t>(o[2]) < s.size[2]) {
    // A dropped origin block is still a block: it is not replaced by the marker.
    const size_t at = s.index(o[0], o[1], o[2]);
    origin_block = s.is_solid_index(palette_index(s, at));
    // Kept blocks are in storage order, so the origin's instance follows every drawn block before it.
    const uint64_t rank = origin_block ? Layers(s, entries).count_before(at) : 0;
    // A rank at or past the list's end means the limit dropped the origin block, so there is
    // nothing to tint.
    if (origin_block && rank < out.instances.size()) {
      std::copy(std::begin(kOriginTint), std::end(kOriginTint), out.instances[static_cast<size_t>(rank)].tint);
    }
  }
  // The ground uses the entry just behind the schematic's own palette, where ensure_textures
  // appends its grass block. Entries without that extra item give the default entry.
  const PaletteEntry grass = entry_at(entries, s.palette.size());
  for (size_t i = 0; i < l && out.instances.size() < max_instances; ++i) {
    for (size_t k = 0; k < w && out.instances.size() < max_instances; ++k) {
      // Centres the ground on the origin, one block below it. The halves are whole numbers: for w
      // = 4 and an origin at x = 10 the tiles run from 8 to 11, for w = 5 from 8 to 12. The sums
      // are done in double and rounded to float only once, at the end.
      const double x = double(o[0]) - double(w / 2) + double(k), z = double(o[2]) + double(i) - double(l / 2);
      out.instances.push_back(make_instance(static_cast<float>(x), static_cast<float>(double(o[1]) - 1.0),
                                            static_cast<float>(z), grass, kWhite));
    }
  }
  // The marker stands in only where the origin cell is air or outside the box. It comes last, so a
  // list already filled by blocks and ground goes without it.
  if (!origin_block && out.instances.size() < max_instances) {
    out.instances.push_back(make_instance(static_cast<float>(o[0]), static_cast<float>(o[1]), static_cast<float>(o[2]),
                                          PaletteEntry{}, kMarkerTint));
  }
  return out;
}

ObjectInstances instances_neutral(const core::Schematic& s, std::span<const PaletteEntry> entries,
                                  size_t max_instances) {
  return block_instances(s, entries, max_instances, 0);
}

std::vector<VoxelInstance> scene_instances(std::span<const core::preview::PreviewVoxel> voxels,
                                           std::span<const PaletteEntry> entries, size_t max_instances) {
  std::vector<VoxelInstance> out;
  out.reserve(std::min(voxels.size(), max_instances));
  for (const core::preview::PreviewVoxel& v : voxels) {
    // Voxels past the limit are left out in input order and, unlike in block_instances, not
    // counted.
    if (out.size() == max_instances) break;
    out.push_back(make_instance(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z),
                                entry_at(entries, v.index), kWhite));
  }
  return out;
}

PaletteMesh scene_palette(const core::preview::PreviewScene& scene, uint32_t budget) {
  using namespace core::preview;
  // A voxel's index is a position in the scene's palette, so each branch below has to add exactly
  // one item. Air is therefore added as an AirItem and not skipped, which would shift the entries
  // behind it.
  std::vector<PaletteItem> items;
  items.reserve(scene.palette.size());
  for (const PreviewEntry& e : scene.palette) {
    if (const auto* b = std::get_if<BlockEntry>(&e)) {
      if (core::schematic::is_air_name(b->id)) {
        items.emplace_back(AirItem{});
      } else {
        items.emplace_back(NamedItem{b->id});
      }
    } else if (const auto* c = std::get_if<ColorEntry>(&e)) {
      items.emplace_back(SolidItem{c->rgb});
    } else if (const auto* t = std::get_if<TruncatedEntry>(&e)) {
      items.emplace_back(SlabItem{t->id, t->level, t->steps});
    }
  }
  DiskBlockProvider provider;
  return block_model_mesh::build(items, provider, budget);
}

gpu::TextureView build_texture_array(const gpu::Device& device, gpu::Queue& queue,
                                     std::span<const block_textures::Cell> cells, bool srgb) {
  using block_textures::kCellBytes, block_textures::kCellSide;
  // The floor of 1 keeps the clamp below valid, since its upper bound must not be less than its
  // lower one.
  const uint32_t limit = std::max(device.limits().max_texture_array_layers, 1u);
  // An empty list still gets one layer, and cells past the device's limit are cut off: with a
  // limit of 2048, 0 cells give 1 layer and 3000 give 2048.
  const auto layers = static_cast<uint32_t>(std::clamp<size_t>(cells.size(), 1, limit));
  constexpr auto side = static_cast<uint32_t>(kCellSide);
  const gpu::Texture texture = device.create_texture(
      {"block_textures", {side, side, layers}, 1, 1,
       srgb ? gpu::TextureFormat::Rgba8UnormSrgb : gpu::TextureFormat::Rgba8Unorm,
       gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding});
  for (uint32_t i = 0; i < layers && i < cells.size(); ++i) {
    // Taking the first kCellBytes of a shorter cell would read past its end. The layer is left
    // unwritten and keeps its number, so the cells behind it stay at their own index.
    if (cells[i].size() < kCellBytes) continue;
    queue.write_texture({texture, 0, {0, 0, i}}, std::span(cells[i]).first(kCellBytes), {0, side * 4, side},
                        {side, side, 1});
  }
  gpu::TextureViewDescriptor view;
  view.label = "block_textures";
  // Set explicitly because binding 1 of textured_layout expects an array view, even when there is
  // a single layer.
  view.dimension = gpu::TextureViewDimension::D2Array;
  return texture.create_view(view);
}

// At yaw 0 and pitch 0 the eye sits on the +x side of the target; positive pitch raises it. Pitch
// should stay short of ±90°, where the line of sight runs parallel to look_at's up vector.
math::Mat4 orbit_mvp(const std::array<float, 3>& target, float yaw, float pitch, float distance, float aspect) {
  const float cp = std::cos(pitch);
  const std::array<float, 3> eye = {target[0] + distance * cp * std::cos(yaw), target[1] + distance * std::sin(pitch),
                               target[2] + distance * cp * std::sin(yaw)};
  // The depth range follows the distance: 10 gives near 0.1 and far 100, 1000 gives 5 and 4000.
  // The bounds hold near between 0.05 and 5 and far at 100 or more, so near stays positive and
  // below far.
  const float near = std::clamp(0.01f * distance, 0.05f, 5.0f);
  const float far = std::max(4.0f * distance, 100.0f);
  constexpr float kFocal = 2.144507f;  // 1 / tan 25°
  return math::mat_mul(math::perspective(kFocal, aspect, near, far),
                       math::look_at(eye, {target[0], target[1], target[2]}));
}

// Both texts form one module, so the model and sky pipelines can pick their entry points from it.
// The line break keeps the last line of the sky text from running into the shader's first.
std::string with_sky(std::string_view shader) {
  return std::string(gpu::shader_source("preview_sky.glsl")) + "\n" + std::string(shader);
}

Targets make_targets(const gpu::Device& device, const std::string& label, uint32_t side) {
  using namespace gpu;
  Targets t;
  // The colour and depth formats here are repeated in make_pipeline and must agree with it, as a
  // pipeline can only draw into attachments of its own formats.
  t.color = device.create_texture({label + "_color", {side, side, 1}, 1, 1, TextureFormat::Rgba8UnormSrgb,
                                   TextureUsage::TextureBinding | TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  t.color_view = t.color.create_view();
  t.depth = device.create_texture(
      {label + "_depth", {side, side, 1}, 1, 1, TextureFormat::Depth32Float, TextureUsage::RenderAttachment});
  t.depth_view = t.depth.create_view();
  return t;
}

// The binding numbers are shared with the bind group made in ObjectPreview::set_palette: 0 the
// uniforms, 1 the texture array, 2 the sampler.
gpu::BindGroupLayoutDescriptor textured_layout(std::string label) {
  using namespace gpu;
  return {std::move(label),
          {{0, ShaderStage::Vertex | ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform, false, 0}},
           {1, ShaderStage::Fragment, TextureBindingLayout{TextureSampleType::Float, TextureViewDimension::D2Array, false}},
           {2, ShaderStage::Fragment, SamplerBindingLayout{SamplerBindingType::Filtering}}}};
}

std::vector<gpu::VertexBufferLayout> block_model_buffers() {
  using gpu::VertexFormat, gpu::VertexStepMode;
  // Offsets from the records themselves, so a field moved there moves here too.
  constexpr auto at = [](size_t offset) { return static_cast<uint64_t>(offset); };
  // The order gives the buffer slots: render binds the model vertices to 0 and the instances to 1.
  // The instance's range is not passed to the shader; it only serves to sort and batch on the CPU.
  return {{sizeof(MeshVertex),
           VertexStepMode::Vertex,
           {{VertexFormat::Float32x3, at(offsetof(MeshVertex, pos)), 0},
            {VertexFormat::Float32x3, at(offsetof(MeshVertex, normal)), 1},
            {VertexFormat::Float32x2, at(offsetof(MeshVertex, uv)), 2},
            {VertexFormat::Uint32, at(offsetof(MeshVertex, tex_slot)), 3},
            {VertexFormat::Uint32, at(offsetof(MeshVertex, flags)), 4}}},
          {sizeof(VoxelInstance),
           VertexStepMode::Instance,
           {{VertexFormat::Float32x3, at(offsetof(VoxelInstance, ipos)), 5},
            {VertexFormat::Uint32, at(offsetof(VoxelInstance, base_layer)), 6},
            {VertexFormat::Float32x4, at(offsetof(VoxelInstance, tint)), 7}}}};
}

gpu::Sampler nearest_sampler(const gpu::Device& device, std::string label) {
  // Only the label is set, so the filtering comes from the descriptor's defaults.
  gpu::SamplerDescriptor d;
  d.label = std::move(label);
  return device.create_sampler(d);
}

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::ShaderModule& module,
                                  const gpu::BindGroupLayout& layout, std::string label, std::string vertex_entry,
                                  std::string fragment_entry, std::vector<gpu::VertexBufferLayout> buffers,
                                  bool depth_write, gpu::CompareFunction compare) {
  gpu::RenderPipelineDescriptor d;
  // This copies the label and so has to come before the next statement moves it away.
  d.layout = device.create_pipeline_layout({label, {layout}});
  d.label = std::move(label);
  d.vertex_module = module;
  d.vertex_entry = std::move(vertex_entry);
  d.buffers = std::move(buffers);
  d.fragment_module = module;
  d.fragment_entry = std::move(fragment_entry);
  d.targets = {gpu::ColorTargetState{gpu::TextureFormat::Rgba8UnormSrgb, std::nullopt, 0xF}};
  d.topology = gpu::PrimitiveTopology::TriangleList;
  d.front_ccw = true;
  // Back faces are drawn too, so models with single-sided or inconsistently wound faces stay
  // visible from both sides.
  d.cull_back = false;
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, depth_write, compare};
  return device.create_render_pipeline(d);
}

}  // namespace object_preview

namespace {

template <class T>
std::span<const uint8_t> bytes_of(std::span<const T> values) {
  // The result only views the values, which must stay alive until the call that takes the bytes
  // has returned.
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()};
}

// The preview's uniform block: mvp, its inverse, light.
std::array<float, 36> preview_uniforms(const math::Mat4& mvp) {
  // 36 floats, the 144 bytes of the uniform buffer created in ObjectPreview::make: mvp at 0, its
  // inverse at 16, the light at 32 and a final 1.
  std::array<float, 36> u{};
  const math::Mat4 inv = math::invert(mvp);
  std::copy(mvp.begin(), mvp.end(), u.begin());
  std::copy(inv.begin(), inv.end(), u.begin() + 16);
  u[32] = object_preview::kLight[0];
  u[33] = object_preview::kLight[1];
  u[34] = object_preview::kLight[2];
  u[35] = 1.0f;
  return u;
}

}  // namespace

ObjectPreview ObjectPreview::make(const gpu::Device& device, gpu::Queue& queue) {
  using namespace gpu;
  ObjectPreview p;
  p.targets_ = object_preview::make_targets(device, "object_preview", kSide);
  const ShaderModule module =
      device.create_shader_module({"object_preview", object_preview::with_sky(gpu::shader_source("block_model.glsl"))});
  p.layout_ = device.create_bind_group_layout(object_preview::textured_layout("object_preview"));
  p.voxels_ = object_preview::make_pipeline(device, module, p.layout_, "object_preview", "vs_main", "fs_main",
                                            object_preview::block_model_buffers(), true, CompareFunction::Less);
  p.sky_ = object_preview::make_pipeline(device, module, p.layout_, "object_preview_sky", "vs_sky", "fs_sky", {},
                                         false, CompareFunction::Always);
  p.sampler_ = object_preview::nearest_sampler(device, "block_tex_sampler");
  p.uniforms_ = device.create_buffer({"object_preview_uniforms", 144, BufferUsage::Uniform | BufferUsage::CopyDst, false});
  p.instance_buffer_ = device.create_buffer(
      {"voxel_instances", kStartInstances * sizeof(VoxelInstance), BufferUsage::Vertex | BufferUsage::CopyDst, false});
  p.capacity_ = kStartInstances;
  DiskBlockProvider provider;
  // Loads an empty palette so that the bind group and the model buffers are set before the first
  // render. It needs layout_, uniforms_ and sampler_, hence its place after them. Without a
  // signature, holds_palette is false for any schematic, so the first ensure_textures loads the
  // real one.
  p.set_palette(device, queue, block_model_mesh::build({}, provider, 1), std::nullopt);
  // The empty palette does not count as an upload.
  p.uploads_ = 0;
  p.texture_id_ = p.targets_.color.native_id();
  return p;
}

void ObjectPreview::set_palette(const gpu::Device& device, gpu::Queue& queue, const PaletteMesh& mesh,
                                std::optional<uint64_t> signature) {
  using namespace gpu;
  const TextureView array = object_preview::build_texture_array(device, queue, mesh.cells, true);
  // A bind group is tied to the views it was made with, so a new texture array needs a new group.
  group_ = device.create_bind_group({"object_preview", layout_,
                                     {{0, BufferBinding{uniforms_, 0, std::nullopt}}, {1, array}, {2, sampler_}}});
  vertices_ = device.create_buffer_init("block_mesh_vertices", bytes_of(std::span(mesh.vertices)), BufferUsage::Vertex);
  indices_ = device.create_buffer_init("block_mesh_indices", bytes_of(std::span(mesh.indices)), BufferUsage::Index);
  entries_ = mesh.entries;
  ranges_ = mesh.ranges;
  signature_ = signature;
  // Stored beside the signature, so that a later change of the block sources makes holds_palette
  // fail even for the same palette.
  generation_ = io::block_sources::GENERATION.load();
  ++uploads_;
}

bool ObjectPreview::holds_palette(uint64_t signature) const {
  return signature_ == signature && generation_ == io::block_sources::GENERATION.load();
}

void ObjectPreview::ensure_textures(const gpu::Device& device, gpu::Queue& queue, const core::Schematic& schematic) {
  const uint64_t signature = block_textures::palette_signature(schematic.palette);
  if (holds_palette(signature)) return;
  std::vector<PaletteItem> items = block_model_mesh::schematic_items(schematic);
  // Has to come last: instances_for finds the grass at the index equal to the palette's size.
  items.emplace_back(NamedItem{"minecraft:grass_block"});
  DiskBlockProvider provider;
  const uint32_t budget = std::max(device.limits().max_texture_array_layers, 2u);
  set_palette(device, queue, block_model_mesh::build(items, provider, budget), signature);
}

uintptr_t ObjectPreview::render(const gpu::Device& device, gpu::Queue& queue, const math::Mat4& mvp,
                                std::span<const VoxelInstance> instances) {
  using namespace gpu;
  const std::array<float, 36> u = preview_uniforms(mvp);
  queue.write_buffer(uniforms_, 0, bytes_of(std::span<const float>(u)));
  // Sorting works on a copy, so the caller's list keeps its order; the member keeps its memory
  // from one frame to the next.
  scratch_.assign(instances.begin(), instances.end());
  // Brings instances of the same model together, so that each model needs one draw call.
  std::sort(scratch_.begin(), scratch_.end(),
            [](const VoxelInstance& a, const VoxelInstance& b) { return a.range < b.range; });
  const uint64_t n = gpu_alloc::grow(device, instance_buffer_, capacity_, scratch_.size(), sizeof(VoxelInstance),
                                     "voxel_instances");
  // When the buffer holds fewer instances than asked for, the tail is cut. This has to happen
  // before the batches are made, or they would refer to instances that were not uploaded.
  if (n < scratch_.size()) scratch_.resize(static_cast<size_t>(n));
  const std::vector<std::array<uint32_t, 3>> batches = block_model_mesh::model_draw_list(scratch_);
  if (!scratch_.empty()) queue.write_buffer(instance_buffer_, 0, bytes_of(std::span<const VoxelInstance>(scratch_)));
  drawn_ = 0;

  CommandEncoder encoder = device.create_command_encoder();
  RenderPassDescriptor pass;
  pass.label = "object_preview";
  pass.color_attachments = {{targets_.color_view, LoadOp::Clear, Color{0.07, 0.08, 0.10, 1.0}}};
  pass.depth_stencil_attachment = RenderPassDepthAttachment{targets_.depth_view, LoadOp::Clear, 1.0f, false};
  RenderPass rp = encoder.begin_render_pass(pass);
  rp.set_pipeline(sky_);
  rp.set_bind_group(0, group_);
  rp.draw(3, 1);
  if (!scratch_.empty()) {
    rp.set_pipeline(voxels_);
    rp.set_bind_group(0, group_);
    rp.set_vertex_buffer(0, vertices_);
    rp.set_vertex_buffer(1, instance_buffer_);
    rp.set_index_buffer(indices_, IndexFormat::Uint32);
    for (const auto& [range, first, end] : batches) {
      if (range >= ranges_.size()) continue;
      const auto [start, stop] = ranges_[range];
      // With index range 36 to 72 and a batch from 10 to 15, this draws 36 indices from index 36
      // for 5 instances, starting at instance 10.
      rp.draw_indexed(stop - start, end - first, start, 0, first);
      // Counts only batches that were really drawn, so skipped ranges and cut instances are not
      // included.
      drawn_ += end - first;
    }
  }
  rp.end();
  queue.submit(encoder.finish());
  return texture_id_;
}

void ObjectPreview::trim(const gpu::Device& device) {
  // Releases the large buffer but keeps room for one instance, so there is still a buffer to bind.
  // capacity_ must change with it, since render passes it to gpu_alloc::grow to decide on a larger
  // one.
  instance_buffer_ = device.create_buffer(
      {"voxel_instances", sizeof(VoxelInstance), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
  capacity_ = 1;
}

}  // namespace quarrend::render

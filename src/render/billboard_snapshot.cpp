// Snapshot jobs, the offscreen snapshot renderer and palette colours.
#include "render/billboard_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "render/gpu/gpu_alloc.hpp"
#include "render/gpu/shader_sources.hpp"
#include "render/object_preview.hpp"

namespace quarrend::render {

namespace {

// Turns a schematic or a single block into a small RGBA picture through an offscreen GPU pass. The
// billboard functions build a job on the CPU; render_thumbnail then lets prepare_job upload it and
// draw_and_read draw it and copy the pixels back. Mesh buffers, index ranges and instances live in
// the renderer and not in the prepared job, so a prepared job must be drawn before the next one is
// prepared. PaletteColors works without the GPU and averages block textures into one colour per
// palette entry.
template <class T>
std::span<const uint8_t> bytes_of(std::span<const T> values) {
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()};
}

constexpr uint64_t kRowPitch = uint64_t{SnapshotRenderer::kSide} * 4;  // already a multiple of 256
constexpr uint64_t kImageBytes = kRowPitch * SnapshotRenderer::kSide;

// Zero bytes are transparent black, the same as the clear colour of the pass, so an empty job
// looks like a drawing with nothing in it.
Thumbnail blank() {
  return {std::vector<uint8_t>(kImageBytes, 0), SnapshotRenderer::kSide, SnapshotRenderer::kSide};
}

}  // namespace

SnapshotRenderer SnapshotRenderer::make(const gpu::Device& device) {
  using namespace gpu;
  SnapshotRenderer r;
  r.targets_ = object_preview::make_targets(device, "snapshot", kSide);
  r.readback_ = device.create_buffer({"snapshot_readback", kImageBytes, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  // 80 bytes hold the 20 floats that draw_and_read writes: 16 for the matrix, 3 for the light and
  // one left at zero.
  r.uniforms_ = device.create_buffer({"snapshot_uniforms", 80, BufferUsage::Uniform | BufferUsage::CopyDst, false});
  const ShaderModule module =
      device.create_shader_module({"billboard_snapshot", std::string(shader_source("billboard_snapshot.glsl"))});
  r.layout_ = device.create_bind_group_layout(object_preview::textured_layout("snapshot"));
  r.sampler_ = object_preview::nearest_sampler(device, "snapshot_sampler");
  r.pipeline_ = object_preview::make_pipeline(device, module, r.layout_, "snapshot", "vs_main", "fs_main",
                                              object_preview::block_model_buffers(), true, CompareFunction::Less);
  // Both mesh buffers start at size zero as placeholders; prepare_job replaces them before
  // anything is drawn.
  r.vertices_ = device.create_buffer({"block_mesh_vertices", 0, BufferUsage::Vertex, false});
  r.indices_ = device.create_buffer({"block_mesh_indices", 0, BufferUsage::Index, false});
  r.instance_buffer_ = device.create_buffer(
      {"snapshot_instances", kStartInstances * sizeof(VoxelInstance), BufferUsage::Vertex | BufferUsage::CopyDst, false});
  // Counted in instances, not bytes, and it has to change together with the buffer because
  // prepare_job grows from this value.
  r.capacity_ = kStartInstances;
  return r;
}

PreparedSnapshot SnapshotRenderer::prepare_job(const gpu::Device& device, gpu::Queue& queue,
                                               const BillboardSnapshotJob& job) {
  using namespace gpu;
  PreparedSnapshot prepared;
  const TextureView array = object_preview::build_texture_array(device, queue, job.mesh.cells, true);
  prepared.group = device.create_bind_group(
      {"snapshot", layout_, {{0, BufferBinding{uniforms_, 0, std::nullopt}}, {1, array}, {2, sampler_}}});
  vertices_ = device.create_buffer_init("block_mesh_vertices", bytes_of(std::span(job.mesh.vertices)), BufferUsage::Vertex);
  indices_ = device.create_buffer_init("block_mesh_indices", bytes_of(std::span(job.mesh.indices)), BufferUsage::Index);
  ranges_ = job.mesh.ranges;
  std::vector<VoxelInstance> sorted = job.instances;
  // A batch names its instances only by first and end, so those of one range must lie side by
  // side. Ranges 2, 0, 2 become 0, 2, 2, which two batches can cover: 0 to 1 and 1 to 3.
  std::sort(sorted.begin(), sorted.end(), [](const VoxelInstance& a, const VoxelInstance& b) { return a.range < b.range; });
  const uint64_t n =
      gpu_alloc::grow(device, instance_buffer_, capacity_, sorted.size(), sizeof(VoxelInstance), "snapshot_instances");
  // The buffer may end up smaller than asked for. The tail is cut before the batches are built, so
  // that no batch reaches past the uploaded instances; after the sort, the highest ranges are lost
  // first.
  if (n < sorted.size()) sorted.resize(static_cast<size_t>(n));
  prepared.batches = block_model_mesh::model_draw_list(sorted);
  if (!sorted.empty()) queue.write_buffer(instance_buffer_, 0, bytes_of(std::span<const VoxelInstance>(sorted)));
  return prepared;
}

// Draws a prepared job and blocks until its pixels are back in memory. Failures come back as an
// error, and the read-back buffer is unmapped on each path that had it mapped, so that the next
// call can copy into it.
Result<Thumbnail> SnapshotRenderer::draw_and_read(const gpu::Device& device, gpu::Queue& queue,
                                                  const PreparedSnapshot& job, const math::Mat4& mvp,
                                                  std::array<float, 3> light) {
  using namespace gpu;
  // A lost device draws nothing: whatever its buffers still map is not this image.
  if (device.lost()) return Error::other("snapshot read-back failed: the device is lost");
  std::array<float, 20> u{};
  std::copy(mvp.begin(), mvp.end(), u.begin());
  u[16] = light[0];
  u[17] = light[1];
  u[18] = light[2];
  queue.write_buffer(uniforms_, 0, bytes_of(std::span<const float>(u)));

  CommandEncoder encoder = device.create_command_encoder();
  RenderPassDescriptor pass;
  pass.label = "snapshot";
  pass.color_attachments = {{targets_.color_view, LoadOp::Clear, Color{0, 0, 0, 0}}};
  pass.depth_stencil_attachment = RenderPassDepthAttachment{targets_.depth_view, LoadOp::Clear, 1.0f, false};
  RenderPass rp = encoder.begin_render_pass(pass);
  rp.set_pipeline(pipeline_);
  rp.set_bind_group(0, job.group);
  rp.set_vertex_buffer(0, vertices_);
  rp.set_vertex_buffer(1, instance_buffer_);
  rp.set_index_buffer(indices_, IndexFormat::Uint32);
  for (const auto& [range, first, end] : job.batches) {
    if (range >= ranges_.size()) continue;
    const auto [start, stop] = ranges_[range];
    // For a batch with first 3 and end 7 whose range runs from index 36 to 72, this draws 36
    // indices from index 36, for 4 instances starting at instance 3.
    rp.draw_indexed(stop - start, end - first, start, 0, first);
  }
  rp.end();
  encoder.copy_texture_to_buffer({targets_.color, 0, {}},
                                 {readback_, {0, static_cast<uint32_t>(kRowPitch), kSide}}, {kSide, kSide, 1});
  queue.submit(encoder.finish());

  std::optional<MapAsyncStatus> status;
  readback_.map_async(0, kImageBytes, [&status](MapAsyncStatus s) { status = s; });
  // GL maps synchronously once the work is done, but the request is polled until it completes
  // so that only a finished mapping is read.
  while (!status) {
    device.poll(true);
    // Without this exit the loop would spin forever on a lost device or on a mapping that ended
    // without calling back.
    if (!status && (device.lost() || readback_.map_state() != MapState::Pending)) break;
  }
  // An empty status also differs from Success, so leaving the loop without an answer ends here
  // too.
  if (status != MapAsyncStatus::Success) {
    if (readback_.map_state() == MapState::Mapped) readback_.unmap();
    return Error::other("snapshot read-back failed: the buffer could not be mapped");
  }
  const std::span<const uint8_t> mapped = readback_.mapped_range();
  if (mapped.size() < kImageBytes) {
    readback_.unmap();
    return Error::other("snapshot read-back failed: the mapped range is short");
  }
  Thumbnail out = blank();
  for (uint32_t row = 0; row < kSide; ++row) {
    std::memcpy(out.rgba.data() + row * kRowPitch, mapped.data() + row * kRowPitch, kRowPitch);
  }
  // The mapped span is invalid from here on, which is why the rows are copied into the thumbnail
  // first.
  readback_.unmap();
  return out;
}

// Looks at the job's centre from a fixed direction, without perspective, so the distance affects
// only clipping and not size. The eye sits 2r + 1 away, which puts the enclosing sphere between r
// + 1 and 3r + 1, inside the far plane at 3r + 2. For r = 0.87 that is 1.87 to 3.61, with the far
// plane at 4.61. The lower bound of 0.5 keeps the view from shrinking to nothing.
math::Mat4 thumbnail_mvp(const BillboardSnapshotJob& job) {
  const float r = job.radius, m = std::max(r, 0.5f);
  const float d = 2.0f * r + 1.0f;
  constexpr std::array<float, 3> kDir = {0.5299378f, 0.5226873f, 0.6678054f};  // pitch 0.55, yaw 0.9
  const std::array<float, 3> eye = {job.center[0] + d * kDir[0], job.center[1] + d * kDir[1], job.center[2] + d * kDir[2]};
  return math::mat_mul(math::orthographic(m, m, 0.01f, 3.0f * r + 2.0f),
                       math::look_at(eye, job.center));
}

Result<Thumbnail> SnapshotRenderer::render_thumbnail(const gpu::Device& device, gpu::Queue& queue,
                                                     const BillboardSnapshotJob& job) {
  // Nothing to draw counts as success and leaves the GPU untouched.
  if (job.instances.empty() || job.mesh.cells.empty()) return blank();
  const PreparedSnapshot prepared = prepare_job(device, queue, job);
  return draw_and_read(device, queue, prepared, thumbnail_mvp(job), object_preview::kLight);
}

// Gives up the memory of a large instance buffer by replacing it with one for a single instance.
// The next prepare_job grows it again from the new capacity.
void SnapshotRenderer::trim(const gpu::Device& device) {
  instance_buffer_ = device.create_buffer(
      {"snapshot_instances", sizeof(VoxelInstance), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
  capacity_ = 1;
}

// The result has one slot per palette entry, in the same order. Entries that are not solid or have
// no texture cell stay empty.
std::vector<std::optional<std::array<uint8_t, 4>>> PaletteColors::resolve(const core::Schematic& schematic,
                                                                          BlockProvider& provider) {
  std::vector<std::optional<std::array<uint8_t, 4>>> out(schematic.palette.size());
  for (size_t i = 0; i < schematic.palette.size(); ++i) {
    if (!schematic.is_solid_index(static_cast<uint16_t>(std::min<size_t>(i, 0xFFFF)))) continue;
    const std::optional<block_textures::Cell> cell = provider.cell_for_block(schematic.palette[i]);
    if (!cell) continue;
    uint64_t r = 0, g = 0, b = 0, a = 0;
    for (size_t p = 0; p + 3 < cell->size(); p += 4) {
      const uint64_t alpha = (*cell)[p + 3];
      if (alpha == 0) continue;
      // Colours are weighted by alpha, so faint pixels count for less. Red 200 at alpha 255 and
      // red 100 at alpha 85 give 59500 / 340 = 175.
      r += (*cell)[p] * alpha;
      g += (*cell)[p + 1] * alpha;
      b += (*cell)[p + 2] * alpha;
      a += alpha;
    }
    // Avoids dividing by zero when all pixels are transparent; such a cell gives four zeros, not
    // an empty slot.
    const uint64_t div = std::max<uint64_t>(a, 1);
    // Alpha is the sum divided by 256, so 256 opaque pixels give 65280 / 256 = 255.
    out[i] = std::array<uint8_t, 4>{static_cast<uint8_t>(r / div), static_cast<uint8_t>(g / div),
                                    static_cast<uint8_t>(b / div), static_cast<uint8_t>(a / 256)};
  }
  return out;
}

namespace billboard {

// Builds the job for a whole schematic. The reserve is a threshold and not a hard limit: above it,
// buried blocks are left out, but the outer ones all stay, so the list can still grow past it.
BillboardSnapshotJob snapshot_job(const core::Schematic& s, uint64_t reserve) {
  DiskBlockProvider provider;
  std::vector<bool> visible(s.palette.size(), false);
  for (size_t i = 0; i < visible.size(); ++i) {
    visible[i] = i < s.air_mask.size() && !s.air_mask[i] && provider.cell_for_block(s.palette[i]).has_value();
  }
  BillboardSnapshotJob job;
  // The mesh entries are looked up by palette index further down, so the items have to keep the
  // palette's order.
  const std::vector<PaletteItem> items = block_model_mesh::schematic_items(s);
  job.mesh = block_model_mesh::build(items, provider, 256);

  const size_t w = s.size[0], h = s.size[1], l = s.size[2];
  const auto counted = [&](size_t i) {
    const uint16_t p = i < s.blocks.size() ? s.blocks[i] : 0;
    return p < s.air_mask.size() && p < visible.size() && visible[p];
  };
  uint64_t count = 0;
  // Counted in a pass of its own, because culling must be decided before the first instance is
  // added.
  for (size_t i = 0; i < w * h * l; ++i) count += counted(i) ? 1 : 0;
  job.instances.reserve(static_cast<size_t>(std::min(count, reserve)));
  const bool cull = count > reserve;
  for (size_t y = 0; y < h; ++y) {
    for (size_t z = 0; z < l; ++z) {
      for (size_t x = 0; x < w; ++x) {
        const size_t i = s.index(x, y, z);
        if (!counted(i)) continue;
        // The bounds tests come first so that the six neighbour offsets stay inside the box;
        // blocks on its faces are always kept. In a full 3 x 3 x 3 cube only the middle block,
        // index 13, is dropped: its neighbours are 12, 14, 10, 16, 4 and 22.
        if (cull && x >= 1 && x + 1 < w && y >= 1 && y + 1 < h && z >= 1 && z + 1 < l && counted(i - 1) &&
            counted(i + 1) && counted(i - w) && counted(i + w) && counted(i - w * l) && counted(i + w * l)) {
          continue;
        }
        const uint16_t p = s.blocks[i];
        const PaletteEntry e = p < job.mesh.entries.size() ? job.mesh.entries[p] : PaletteEntry{};
        VoxelInstance v;
        v.ipos[0] = static_cast<float>(x);
        v.ipos[1] = static_cast<float>(y);
        v.ipos[2] = static_cast<float>(z);
        v.base_layer = e.base_layer;
        v.range = e.range;
        job.instances.push_back(v);
      }
    }
  }
  const double dw = double(w), dh = double(h), dl = double(l);
  job.center = {static_cast<float>(dw / 2), static_cast<float>(dh / 2), static_cast<float>(dl / 2)};
  // Half the box diagonal, so the sphere encloses the whole schematic from any angle. A 3 x 4 x 12
  // box has diagonal 13 and radius 6.5; an empty one still gets 0.5.
  job.radius = static_cast<float>(std::max(1.0, std::sqrt(dw * dw + dh * dh + dl * dl)) / 2);
  return job;
}

// Builds a job with one instance for a single block, or nothing when the block has no texture cell
// or the mesh has no entry for it.
std::optional<BillboardSnapshotJob> block_snapshot_job(std::string_view block_id) {
  DiskBlockProvider provider;
  if (!provider.cell_for_block(block_id)) return std::nullopt;
  const PaletteItem item = NamedItem{block_id};
  BillboardSnapshotJob job;
  job.mesh = block_model_mesh::build(std::span(&item, 1), provider, 256);
  if (job.mesh.entries.empty()) return std::nullopt;
  VoxelInstance v;
  v.base_layer = job.mesh.entries[0].base_layer;
  v.range = job.mesh.entries[0].range;
  job.instances.push_back(v);
  job.center = {0.5f, 0.5f, 0.5f};
  // Half the diagonal of a unit cube is about 0.866, rounded up so that the corners stay in view.
  job.radius = 0.87f;
  return job;
}

}  // namespace billboard
}  // namespace quarrend::render

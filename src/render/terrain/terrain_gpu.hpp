// The GPU side of the terrain renderer that does not depend on the open project: on one device
// and for one colour-target format, the three shader modules' seven pipelines, the three bind
// group layouts and samplers, the shared patch and blocky meshes and the instance buffers of the
// block-model meshes. What depends on the project (page textures, page table, block textures,
// per-view uniforms and bind groups) starts absent and is made by the frame upload on first use.
//
// Created and used on the thread that owns the device; needs no lock of its own. The frame upload
// (terrain_gpu_frame.cpp) reads the renderer's `Shared` under the lock its caller holds; the draws
// (terrain_gpu_paint.cpp) take no lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "render/gpu/gpu.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/terrain/model_tiles.hpp"
#include "render/terrain/page_budget.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "render/terrain/terrain_shader.hpp"
#include "render/terrain/thumbnail_arrays.hpp"

namespace quarrend::render::terrain3d {

// One level-of-detail patch of 64 × 64 steps with its skirts: (x, z, skirt flag) per vertex.
struct PatchMesh {
  std::vector<float> vertices;  // 3 floats a vertex
  std::vector<uint32_t> indices;
};
PatchMesh build_patch_mesh();

// The same patch as cubes: per cell a flat top and four walls. Ten floats a vertex: corner (2),
// sample_self (2), sample_other (2), role, normal (3).
struct BlockyMesh {
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
};
BlockyMesh build_blocky_mesh();

inline constexpr uint32_t kPatchIndexCount = 26112;
inline constexpr uint32_t kBlockyIndexCount = 122880;
inline constexpr uint64_t kVoxelInstanceBytes = 36;
inline constexpr uint64_t kStartInstances = 4096;

// Block-model meshes of placed objects or ground covers, filled by the upload.
struct ModelMeshes {
  gpu::Buffer vertices;
  gpu::Buffer indices;
  std::vector<std::array<uint32_t, 2>> ranges;  // first index, end index per mesh
  std::vector<std::array<uint32_t, 3>> draws;   // mesh number, first instance, end instance
  std::vector<model_tiles::TileBox> boxes;      // per draw, where its instances stand; none: drawn always
  gpu::TextureView textures;                    // the mesh's texture cells; none before the first upload
  uint64_t generation = 0;                      // of the mesh uploaded last
};

struct InstanceBuffer {
  gpu::Buffer buffer;
  uint64_t capacity = 0;  // in instances
  uint32_t count = 0;     // uploaded last
  uint64_t stamp = 0;     // change stamp of the uploaded input
};

// A view's uniforms, instances and bind groups; made by the frame upload for every view that has a
// frame, dropped with the frame.
struct ViewGpu {
  gpu::Buffer terrain_uniforms, terrain_instances, billboard_uniforms, billboard_instances, voxel_uniforms;
  uint64_t terrain_capacity = 4096;
  uint64_t billboard_capacity = 256;
  uint64_t billboard_version = 0;
  gpu::BindGroup terrain_group, billboard_group, ghost_group, cover_group;
  uint32_t patch_count = 0;
  // The water pass's patches follow the ground's in the instance buffer.
  uint32_t water_first = 0, water_count = 0;
  uint32_t near_count = 0;
  uint32_t draw_mode = 0;
  math::Mat4 view_proj = math::identity();  // of the frame, for the models' tiles
  bool covers = true;  // the frame draws the ground-cover models
  // The program parts the frame needs, and the smooth patches (from near_count on) as runs of
  // patches that reach the map's edge or not: (end, reaches) in order.
  uint32_t parts = kAllParts;
  std::vector<std::pair<uint32_t, bool>> edge_runs;
  uint32_t billboard_count = 0;
  bool billboard_top = false;  // the billboard group samples the top-view thumbnails

  static ViewGpu make(const gpu::Device& device);
};

// One paged terrain channel: a 2D array texture and its view over every level and layer.
struct PageTexture {
  gpu::Texture texture;
  gpu::TextureView view;
};

// The billboard shader's uniform block (128 bytes).
struct BbUniforms {
  math::Mat4 mvp{};
  std::array<float, 4> right{}, up{}, params{}, cam_pos{};
};
static_assert(sizeof(BbUniforms) == 128);

// The block-model shader's uniform block (144 bytes).
struct VoxelUniforms {
  math::Mat4 mvp{};
  math::Mat4 inv_mvp{};
  std::array<float, 4> light{};
};
static_assert(sizeof(VoxelUniforms) == 144);

// The next smaller level of a square side × side RGBA block material image: each texel from its
// 2 × 2 block, colours weighted by alpha, alpha the block's mean rounded down; a block with no
// alpha keeps its top-left colour at alpha 0.
std::vector<uint8_t> block_material_mip(std::span<const uint8_t> level, uint32_t side);

// Page channels in creation order; an upload's plane code maps onto them by `page_channel`.
enum PageChannel : uint32_t { kHeight, kSurface, kTileWater, kFluid, kOverlay, kSelection, kPageChannels };

// Arrays the terrain shader binds per coarse plane. A grid with more pages than the device's layer
// limit is split over them (array k holds logical pages k × limit onwards): three arrays of the
// 2,048 layers every OpenGL 4.5 device offers hold 6,144 pages, beyond the largest map.
inline constexpr uint32_t kCoarseArrays = 3;

// The bindings of coarse arrays 1 … kCoarseArrays − 1: from binding 16, channel by channel in this
// order, the arrays of one channel together.
inline constexpr uint32_t kFirstSplitBinding = 16;
inline constexpr std::array<PageChannel, kPageChannels> kSplitOrder = {kHeight,  kSurface,   kTileWater,
                                                                       kOverlay, kSelection, kFluid};

// Where a logical page's coarse levels live: array `array`, layer `layer` within it; none past
// the arrays the shader binds. `per_array` is the layers of one array (at least 1).
struct CoarseLayer {
  uint32_t array = 0;
  uint32_t layer = 0;
};
constexpr std::optional<CoarseLayer> coarse_layer(uint64_t logical, uint32_t per_array) {
  const uint64_t per = per_array == 0 ? 1 : per_array;
  if (logical / per >= kCoarseArrays) return std::nullopt;
  return CoarseLayer{static_cast<uint32_t>(logical / per), static_cast<uint32_t>(logical % per)};
}

// One draw step of a view, in paint order: a pass and the patch instances it draws (first, end;
// unused by the passes that draw no patches).
// A terrain pass also names the parts of the terrain program it is drawn with (TerrainPart).
enum class PaintPass : uint8_t { Map, Sky, Blocky, Terrain, Water, Covers, Objects, Billboards };
struct PaintStep {
  PaintPass pass = PaintPass::Sky;
  uint32_t first = 0, end = 0;
  uint32_t parts = kAllParts;
  friend bool operator==(const PaintStep&, const PaintStep&) = default;
};

// The parts of the terrain program a pass reads at all; the others stay compiled in, so that a
// pass has one program per set of the parts it reads.
uint32_t parts_read(PaintPass pass);
// `parts` for a pass: the parts it reads as given, the others in.
uint32_t pass_parts(PaintPass pass, uint32_t parts);

// The parts a view's frame needs, from its uniforms: the selection when its tint is on, the
// submersion in the first-person view, the overlay when a layer or biome colour is shown, the
// textures when on, the mixes when a material mixes blocks. The map edge is always in: the
// smooth pass leaves it out per patch (`reaches_map_edge`).
// Either form of the uniform block.
template <class U>
uint32_t frame_parts(const U& u) {
  auto any_shown = [](const auto& table) {
    for (const auto& c : table) {
      if (c[3] > 0.5f) return true;
    }
    return false;
  };
  // The thresholds are the shader's own.
  uint32_t parts = kPartMapEdge;
  if (u.d[3] > 0.001f) parts |= kPartSelection;
  if (u.e[3] >= 0.5f) parts |= kPartSubmersion;
  if (u.d[0] >= 0.5f) parts |= kPartTextures;
  if (any_shown(u.covers) || any_shown(u.objects) || any_shown(u.biomes) || any_shown(u.resources) ||
      any_shown(u.features) || any_shown(u.combined) || any_shown(u.annotations)) {
    parts |= kPartOverlay;
  }
  // A material mixes blocks when its count is 2 or more.
  for (const auto& m : u.mat_mix) {
    if (m[1] >= 2.0f) return parts | kPartMixes;
  }
  return parts;
}

// Whether a smooth patch's cells reach the map's border, where the map-edge walls are drawn.
bool reaches_map_edge(const Instance& patch, float width, float depth);

// Which programs `TerrainGpu::make` builds: every one, or none, each then built by the first
// frame upload of a view that draws with it. A program's compile costs a software rasterizer
// milliseconds, and a view draws with a few of them: the window's start builds only those.
enum class Programs : uint8_t { All, WhenDrawn };

struct TerrainGpu {
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;

  gpu::RenderPipeline terrain, blocky, water, map2d, sky, ghost_voxel, billboard;
  gpu::BindGroupLayout terrain_layout, billboard_layout, block_model_layout;
  gpu::Sampler block_tex_sampler, billboard_sampler, ghost_voxel_sampler;

  gpu::Buffer patch_vertices, patch_indices;
  uint32_t patch_index_count = 0;
  gpu::Buffer blocky_vertices, blocky_indices;
  uint32_t blocky_index_count = 0;

  ModelMeshes object_meshes;
  ModelMeshes cover_meshes;
  InstanceBuffer ghost_instances;
  InstanceBuffer cover_instances;

  std::map<uint32_t, ViewGpu> views;
  // The device's texture-array layer limit: no fine set, coarse array or thumbnail array holds more.
  uint32_t max_layers = 0;
  uint64_t stamp = 0;

  // The paged terrain: per channel a fine set (levels 0 … 2, one layer per fine slot) and a coarse
  // set (the pyramid of every page), the page table, and the generations they were made for.
  // Until an upload first writes a fine slot, the fine set is a texel a channel (`fine_made`
  // false); `fine_layers` are the slots the grid asks for. The set is then made beside the frames
  // (`fine_making`, a texture a channel): until it is taken, the uploads to fine slots wait in
  // `fine_held` and the page table the shader reads names no fine slot (`page_table_masked`), so
  // pages are drawn from the coarse pyramid meanwhile.
  std::array<std::optional<PageTexture>, kPageChannels> fine_pages, coarse_pages;
  uint32_t fine_layers = 0;
  bool fine_made = false;
  std::array<gpu::PendingTexture, kPageChannels> fine_making;
  std::vector<Upload> fine_held;
  bool page_table_masked = false;
  // The coarse arrays after the first of each channel when the pages outnumber the layer limit,
  // and the layers of each coarse array (array k holds logical pages k × coarse_per_array onwards).
  std::array<std::vector<PageTexture>, kPageChannels> coarse_split;
  uint32_t coarse_per_array = 0;
  // A new grid's coarse sets when they are made beside the frames (more bytes than
  // `pages_beside_bytes`: a software rasterizer clears every byte of a new texture, a large map's
  // pyramid a good part of a second): per channel its arrays in order, with the shapes they were
  // asked with. Until they are taken the drains leave every page dirty (`Shared::pages_making`), a
  // picture drawn in one go waits, and the views draw with what is in place: the old grid's
  // textures when the new grid is the same map's under a new plan (they hold its pages, with the
  // old page table), else a stand-in of a texel a channel under a table of pages not loaded, which
  // shows what a new map shows before its uploads (`pages_standing_in`).
  // The shapes of a grid's page textures as its plan and the device's limits give them.
  struct PageShapes {
    uint64_t pages = 1, fine = 1, per_array = 1, arrays = 1;
    uint32_t drop = 0;
  };
  struct PagesMaking {
    std::array<std::vector<gpu::PendingTexture>, kPageChannels> coarse;
    PageShapes shapes;
  };
  std::optional<PagesMaking> pages_making;
  uint64_t pages_beside_bytes = kFineSetBesideBytes;
  bool pages_standing_in = false;
  // The map (`Shared::map`) of the grid whose page textures are in place.
  uint64_t map_seen = 0;
  // Which kind of terrain pipelines are built (`build_terrain_pipelines`), and whether each
  // program waits for a frame that draws with it.
  bool one_coarse_array = true;
  bool programs_when_drawn = false;
  // The passes whose program with every part was built (or tried), a bit per PaintPass.
  uint32_t built_passes = 0;
  // The terrain programs with parts left out, by pass and parts, built as views ask for them
  // (`build_program`); the members above are the programs with every part.
  std::map<std::pair<PaintPass, uint32_t>, gpu::RenderPipeline> part_programs;
  gpu::Buffer page_table;
  std::optional<uint64_t> failed_generation;
  uint64_t generation_seen = 0;
  uint64_t page_table_generation_seen = 0;
  // The billboard thumbnails (every kind's 40 views, then the marker) and the kinds' top images,
  // the atlas generation they were made for, and the snapshot renderer, made on first use.
  ThumbnailArrays billboard_thumbs, billboard_thumbs_top;
  uint64_t billboard_generation_seen = 0;
  std::optional<SnapshotRenderer> snapshots;
  // The block material array (16 × 16 RGBA layers) and the generation of its bytes.
  std::optional<PageTexture> block_textures;
  uint64_t block_textures_generation = 0;

  // Creates everything on `device` for colour targets of `format`, the programs as `programs`
  // says. Never fails by itself: a rejected shader or pipeline goes to the device's
  // uncaptured-error callback.
  static TerrainGpu make(const gpu::Device& device, gpu::TextureFormat format, Programs programs = Programs::All);
  // The terrain module's five pipelines (terrain, water, map, sky, blocky), for a grid whose
  // coarse pages fit one array or for a larger one; the page textures' creation asks for the
  // other kind when the grid crosses that line. Built at once, or left to `build_program` when
  // the programs are built when drawn.
  void build_terrain_pipelines(const gpu::Device& device, bool one_coarse_array);

  // Builds the program a pass draws with, `parts` of it for a terrain pass (Map, Sky, Blocky,
  // Terrain or Water; the parts it does not read are kept), when it is not there yet.
  void build_program(const gpu::Device& device, PaintPass pass, uint32_t parts);
  // The views whose passes a warm-up makes ready: the map views' (the map pass) and the 3D views'
  // (sky, smooth terrain and water), a bit each.
  static constexpr uint32_t kWarmMapViews = 1u << 0;
  static constexpr uint32_t kWarmSceneViews = 1u << 1;
  static constexpr uint32_t kWarmAllViews = kWarmMapViews | kWarmSceneViews;
  // Ahead of the views' first frames: the upload without a view (page textures for the grid in
  // `shared`, block textures), then `warm_passes`. `shared` is read under `mutex`, held for the
  // upload only: the draws use nothing but this object's own resources.
  void warm_up(const gpu::Device& device, gpu::Queue& queue, std::mutex& mutex, Shared& shared, uint32_t parts,
               uint32_t views = kWarmAllViews);
  // The programs of the passes of `views` with `parts` (the smooth terrain's also without the map
  // border's walls, as the patches away from the border draw) built and drawn once into a target of
  // a few pixels, for the compiles a software rasterizer makes at a program's first draw. Nothing
  // before the page textures are in place (an upload made them). Reads this object only.
  void warm_passes(const gpu::Device& device, gpu::Queue& queue, uint32_t parts, uint32_t views);
  // The view number no view has.
  static constexpr uint32_t kNoView = 0xFFFFFFFFu;
  // The program of a terrain pass with `parts`, or the one with every part while that one is not
  // built.
  const gpu::RenderPipeline& program(PaintPass pass, uint32_t parts) const;

  // How a frame upload treats a fine set being made: it goes on beside the frames (a window's
  // frame), or the upload waits for it (a picture drawn in one go).
  enum class FineSet : uint8_t { Beside, Wait };
  // The frame upload of one view: forgets views without a frame, (re)creates the page textures for
  // a new grid (degrading the coarse pyramid, then the fine slots, when allocations are refused),
  // starts or takes the fine set, writes the page table and the queued uploads, brings the block
  // textures up to date, and fills the view's uniforms, instances and bind groups. The caller
  // holds `shared`'s mutex throughout.
  void prepare(const gpu::Device& device, gpu::Queue& queue, Shared& shared, uint32_t view,
               FineSet fine = FineSet::Beside);
  // Whether the fine set is being made beside the frames: the views paint again until it is taken.
  bool making_fine_pages() const { return static_cast<bool>(fine_making[kHeight]); }
  // Whether the grid's coarse sets are being made beside the frames: the views paint again until
  // they are taken.
  bool making_pages() const { return pages_making.has_value(); }
  // Records the draws of one view into a pass of this record's colour format with a Depth24Plus
  // depth attachment; draws nothing for a view without a terrain bind group.
  void paint(gpu::RenderPass& pass, uint32_t view) const;
  // Some of what `paint` draws for a view: `steps` as paint_steps or paint_pieces gave them; with
  // `rows`, only the target's rows [rows->first, rows->first + rows->count) of `rows->width`
  // pixels, every draw scissored to them, so that bands of rows painted one after another over the
  // same target give the pixels of one `paint`.
  struct PaintRows {
    uint32_t first = 0, count = 0, width = 0;
  };
  void paint(gpu::RenderPass& pass, uint32_t view, std::span<const PaintStep> steps,
             const PaintRows* rows = nullptr) const;
  // What `paint` draws for a view, in order: in 3D sky, blocky near patches, smooth patches, water,
  // covers, placed objects, billboards; in the map views map and billboards.
  std::vector<PaintStep> paint_steps(uint32_t view) const;
  // The same for a view's record, whatever its bind groups.
  std::vector<PaintStep> paint_steps_of(const ViewGpu& v) const;
  // paint_steps with every run of patches cut into runs of at most `patches` (at least 1), in the
  // same order: painted one after another over the same target they give the pixels of `paint`.
  std::vector<PaintStep> paint_pieces(uint32_t view, uint32_t patches) const;

  // A page texture of size × size texels, `mips` levels and `layers` layers, or why it was
  // refused (logged, and gpu_alloc::REFUSED raised).
  static std::variant<PageTexture, gpu_alloc::AllocError> create_page_texture(const gpu::Device& device,
                                                                              std::string_view label,
                                                                              gpu::TextureFormat format, uint32_t layers,
                                                                              uint32_t size, uint32_t mips);

  // The member holding a pass's program with every part (covers and placed objects share one).
  gpu::RenderPipeline& full_program(PaintPass pass);

  // The pipelines in creation order.
  std::array<const gpu::RenderPipeline*, 7> pipelines() const {
    return {&terrain, &water, &map2d, &sky, &blocky, &billboard, &ghost_voxel};
  }
};

}  // namespace quarrend::render::terrain3d

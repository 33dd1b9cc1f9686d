// The CPU side of the terrain renderer (`TerrainRenderer`): the page grid of the current map, the
// two dirty page maps, fine-slot residency, the draining of dirty pages into texture uploads a few
// pages per frame, the block-texture layers and material mix tables, the spawn-marker skins, and
// the hand-over record `Shared` that the GPU side reads under its mutex.
//
// Sections: hand-over records · renderer.
//
// Concurrency: every renderer method runs on the user-interface thread. `Shared` is reached only
// through `SharedState`, whose mutex each holder keeps just for copying in or out; the GPU side
// holds a second reference to it. No GL object exists here.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "render/block_model_mesh.hpp"
#include "render/gpu/gpu.hpp"
#include "render/block_provider.hpp"
#include "render/terrain/billboards.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/page_budget.hpp"
#include "render/terrain/page_drain.hpp"
#include "render/terrain/page_layout.hpp"
#include "render/terrain/page_residency.hpp"
#include "render/terrain/layer_visibility.hpp"
#include "render/terrain/page_uploads.hpp"
#include "render/terrain/renderer_covers.hpp"
#include "render/terrain/terrain3d.hpp"
#include "render/terrain/uniforms.hpp"
#include "render/terrain/water_blocks.hpp"

namespace quarrend::render {

namespace terrain3d {
struct TerrainGpu;  // terrain_gpu.hpp
}

// ---- hand-over records ------------------------------------------------------------------------------

// View ids: the keys of `Shared::views`.
enum ViewId : uint32_t {
  kViewOrbit = 0,      // 3D orbit view, by prepare
  kViewFirstPerson = 1,  // first-person view, by prepare
  kViewMap = 2,        // 2D map view, by prepare_map
  kViewMinimap = 3,    // minimap, by prepare_map
  kViewColorMap = 4,   // colour-map export and the offscreen project map, by prepare_map
  kViewSnapshot = 5,   // project thumbnail and 3D image, by prepare
};

// One view's frame, as prepared since the last begin_frame.
struct ViewFrame {
  std::vector<terrain3d::Instance> patches;  // empty for map frames
  // The patches the water pass draws over, in the order of `patches`: those that may show water
  // or lava.
  std::vector<terrain3d::Instance> water;
  Uniforms uniforms{};                       // the shader's uniform block
  BillboardList billboards = std::make_shared<const std::vector<BillboardInstance>>();
  uint64_t billboard_version = 0;  // changes with the list; 0 for an empty list made on the spot
  uint32_t draw_mode = 0;   // 0 terrain, 1 top-down map, 2 terrain with its first near_count patches as blocks
  uint32_t near_count = 0;
  Vec3 bb_right{}, bb_up{}, eye{};
  bool is_map = false;
  // Whether the ground-cover models are drawn over the terrain (a 3D view's).
  bool covers = true;
};

// A list replaced whole, with a counter that grows by one on each replacement.
template <class T>
struct Generational {
  std::vector<T> items;
  uint64_t generation = 0;
};

// A mesh replaced whole, with a counter that grows by one on each replacement.
struct VersionedMesh {
  PaletteMesh mesh;
  uint64_t generation = 0;
};

// A byte list replaced whole, with a counter that grows by one on each replacement.
struct Versioned {
  std::vector<uint8_t> bytes;
  uint64_t generation = 0;
};

// The billboard images, replaced whole, with a counter that grows by one on each replacement.
struct VersionedAtlas {
  BillboardAtlas atlas;
  uint64_t generation = 0;
};

// Everything the GPU side takes from the renderer.
enum class FineState : uint8_t { Unknown, StandIn, Making, Made };

struct Shared {
  // logical page → fine slot, or PAGE_ABSENT, or PAGE_UNLOADED while no level of it was written
  std::vector<uint32_t> page_table;
  std::vector<terrain3d::Upload> uploads;  // not yet taken by the GPU side
  Versioned block_texture_bytes;           // 16 × 16 RGBA layers, 1,024 bytes each
  VersionedMesh placed_mesh;                     // every schematic placed by hand
  Generational<VoxelInstance> placed_instances;  // one per solid block of every placed object
  VersionedMesh cover_mesh;                      // every block of every ground cover
  Generational<VoxelInstance> cover_instances;   // ground-cover models around the eye
  VersionedAtlas billboard_atlas;
  std::map<uint32_t, ViewFrame> views;     // by view id
  // Uploads handed over so far, taken or not: a view painted before the latest of them is stale.
  uint64_t uploads_handed = 0;
  // Per view, the stamp of the frame its target shows (TerrainCallback::unless_shown).
  std::map<uint32_t, uint64_t> shown;
  uint64_t generation = 0;
  // Which map the grid is of: a new page plan for the same map keeps it, so the GPU side may draw
  // the old grid's textures (which hold that map's pages) until the new ones are made.
  uint64_t map = 0;
  uint64_t page_table_generation = 0;
  uint32_t pages_x = 1, pages_z = 1;
  // How the grid's page textures are stored (coarse drop and fine slots) within the renderer's
  // budget; none when the grid cannot be shown within it, and then no page texture is made.
  std::optional<terrain3d::PagePlan> plan = terrain3d::PagePlan{};
  // Whether the GPU side draws on a software rasteriser (it says so at each prepare); the 3D
  // frames' patch walk draws it wider quads.
  bool software_raster = false;
  // The grid's fine set as the GPU side's last prepare left it: unknown (no prepare since the grid
  // was made, or no page textures), its stand-in, being made beside the frames (the drains leave
  // the pages that hold a fine slot dirty until it is there, and the coarse pyramid draws them
  // meanwhile), or made.
  FineState fine_state = FineState::Unknown;
  // Whether the GPU side's last prepare left the grid's page textures being made beside the
  // frames: the drains then leave every page dirty, since its uploads would have nowhere to go.
  bool pages_making = false;
};

struct SharedState {
  std::mutex mutex;
  Shared shared;
};

// What a top-down view asks of its frame.
struct MapFrameRequest {
  uint32_t view = kViewMap;
  math::Mat4 view_proj{};  // world to clip, copied to `mvp`
  LayerVisibility visibility;
  Vec3 sun{0.0f, 1.0f, 0.0f};
  float lod_2d = 0.0f;        // the pyramid level the view samples (log2 of cells per pixel)
  float contour_step = 0.0f;  // blocks between contour lines, 0 for none
  float selection_tint = 0.0f;
  bool billboards = false;    // objects shown as billboards
  bool object_tint = false;   // objects tint the overlay
  bool textures = false;      // block textures on
  const SelectionCells* selection = nullptr;  // none: no cell selected
};

// What a 3D view (0, 1 or 5) asks of its frame.
struct FrameRequest {
  uint32_t view = kViewOrbit;
  math::Mat4 view_proj{};  // world to clip
  Vec3 eye{};
  LayerVisibility visibility;
  float lod_factor = 5.0f;          // split factor of the patch walk
  // The view's focal length in pixels: when above 0 the walk splits for the pixels patch quads
  // cover (LodWalk::focal_px); 0 keeps the split by distance alone.
  float focal_px = 0.0f;
  float blocky_distance = 0.0f;     // radius in 64-cell units of patches also drawn as blocks; ≤ 0 none
  float billboard_distance = 0.0f;  // radius in cells of the billboard selection
  float cover_distance = 0.0f;      // radius of the ground-cover models
  float selection_tint = 0.0f;
  Vec3 sun{0.0f, 1.0f, 0.0f};
  bool billboards = false;
  bool object_tint = false;
  bool textures = false;
  // The camera's right and up directions for billboards; views 0 and 1 get them rewritten.
  Vec3 bb_right{1.0f, 0.0f, 0.0f};
  Vec3 bb_up{0.0f, 1.0f, 0.0f};
  bool spawn_marker = false;
  bool cover_models = false;
  bool cover_tint = false;
  const SelectionCells* selection = nullptr;  // none: no cell selected
  // The finest pyramid level the patches sample: a small picture of a large map
  // needs no level finer than its pixels (the walk stops splitting there).
  uint32_t finest_level = 0;
  // Whether the frame claims fine slots for its fine patches and waits for their pages. Off (a
  // one-shot picture): fine patches read the pages already resident and the coarse pyramid
  // elsewhere, and only the pages that owe coarse levels alone are drained, so the frame never pays
  // for whole pages at full detail nor evicts what the interactive views hold.
  bool claim_fine_slots = true;
  // The most cells of stale water blocks the frame reads (none: a view's share,
  // TerrainRenderer::kWaterCellsPerFrame); the patches over blocks left stale draw their water pass
  // and leave TerrainRenderer::water_owed set.
  std::optional<uint64_t> water_cells;
};

// A decoded spawn-marker image.
using SpawnSkin = BillboardImage;

// The spawn state a billboard rebuild was made for.
struct SpawnState {
  std::optional<std::pair<uint64_t, uint64_t>> cell;
  bool alt = false;
  friend bool operator==(const SpawnState&, const SpawnState&) = default;
};

// ---- renderer -----------------------------------------------------------------------------------------

struct TerrainRenderer {
  // The most block-texture layers laid out.
  static constexpr uint32_t BLOCK_LAYER_BUDGET = 512;
  static constexpr size_t kMaterialSlots = 256;
  static constexpr Vec3 kNoAnchor{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::max()};

  std::optional<CellRect> dirty_rect;  // terrain changed since the billboards were rebuilt
  bool covers_dirty = true;            // terrain changed since the ground covers were rebuilt
  PageResidency residency;
  // The device's texture-array layer limit: the residency never holds more fine slots.
  uint64_t slot_limit = std::numeric_limits<uint32_t>::max();
  // The bytes the page textures may take, asked afresh at every reset (the page-texture share of
  // the memory budget); tests hand in their own. The plan of the current grid within it: the coarse
  // levels left out and the fine slots; none when the grid cannot be shown within it.
  std::function<uint64_t()> page_budget = [] { return terrain3d::page_texture_budget(core::planes::ram_status()); };
  std::optional<terrain3d::PagePlan> plan;
  std::shared_ptr<SharedState> shared;
  DirtyPages dirty_pages;            // pages owing terrain-plane uploads
  // Per logical page: none of its terrain planes has been uploaded since the last reset made the
  // textures afresh, so they hold nothing of it (shown as not loaded).
  std::vector<bool> unloaded;
  DirtyPages selection_dirty_pages;  // pages owing selection-plane uploads
  // Where the view preparing the current frame looks, set by the prepares before they drain; none
  // before the first.
  std::optional<DrainFocus> drain_focus;
  // The time the drains of one frame may spend beyond their fewest pages, and what they spent
  // since `begin_frame`; tests hand in zero to take the fewest.
  std::chrono::nanoseconds drain_budget = kDrainBudget;
  std::chrono::nanoseconds drain_spent{0};
  // Where the map may show water, for the 3D frames' water patches; follows the terrain's dirty
  // rectangles.
  WaterBlocks water_blocks;
  // The most stale cells one 3D frame reads into `water_blocks`; patches over blocks left stale
  // draw their water pass.
  static constexpr uint64_t kWaterCellsPerFrame = uint64_t{1} << 22;
  // The time the 3D frames of one frame may spend reading stale water blocks beyond each one's
  // first group, and what they spent since `begin_frame`: on a paged map each group may load a
  // tile from disk, and a map whose blocks all went stale would hold every frame for the cell
  // budget's many tiles. Tests hand in the largest to read by cells alone.
  static constexpr std::chrono::microseconds kWaterBudget{30000};
  std::chrono::nanoseconds water_budget = kWaterBudget;
  std::chrono::nanoseconds water_spent{0};
  // Whether the last 3D frame prepared left stale water blocks under its patches: its picture is
  // not the settled one until a frame reads them (a one-shot picture prepares again first).
  bool water_owed = false;
  std::optional<std::pair<uint64_t, uint64_t>> spawn_cell;
  bool spawn_skin_alt = false;  // show the alternative marker image
  SpawnState built_spawn;  // what the last billboard rebuild was made for
  std::array<std::optional<SpawnSkin>, 2> spawn_skins;  // the ordinary and the alternative skin
  std::optional<BillboardInstance> spawn_marker;
  // Billboards: the kinds of the last rebuild and per kind (square side, centre height) and
  // (width, length); the instance lists and their bounds; the signatures that skip rebuilds; the
  // per-view selections.
  std::vector<BillboardKind> kinds;
  std::vector<std::array<float, 2>> kind_sizes;
  std::vector<std::array<float, 2>> kind_footprints;
  std::vector<BillboardInstance> billboards_3d;
  BillboardList top_billboards = std::make_shared<const std::vector<BillboardInstance>>();
  uint64_t billboard_generation = 0;
  std::optional<CellRect> billboard_bounds;
  uint64_t billboard_source_signature = 0;
  uint64_t billboard_kind_signature = 0;
  std::map<uint32_t, BillboardView> billboard_views;
  uint64_t next_billboard_version = 0;
  uint64_t world_w = 0, world_h = 0;
  uint64_t pages_x = 1, pages_z = 1;
  uint64_t generation = 0;
  uint64_t map = 0;  // `Shared::map`
  MixTable mat_mix{};  // per material: first layer, block count, mode, scale or total thickness
  MixTable mat_cum{};  // per material: cumulative weights or thicknesses of blocks 0 … 3
  uint64_t block_texture_signature = 0;
  float selection_phase = 0.0f;
  // Ground-cover rebuild state: what the last build was made for, and a radius change waiting for
  // its 100 ms hold-off.
  uint64_t cover_signature = 0;
  float cover_radius = -1.0f;  // −1: never built
  Vec3 cover_anchor = kNoAnchor;
  std::optional<std::pair<float, std::chrono::steady_clock::time_point>> cover_hold;
  // The cover mesh's block lists (none: not built yet), and per cover its first entry and per
  // block of every cover its model and first layer.
  std::optional<uint64_t> cover_mesh_signature;
  std::vector<uint32_t> cover_bases;
  std::vector<PaletteEntry> cover_entries;
  // The most instances one build publishes (one instance buffer's worth); tests lower it.
  size_t max_instances = renderer_covers::MAX_INSTANCES;
  // The clock of the hold-off; tests hand in their own.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  // The placed object drawn highlighted: the index last given, when it named a placed object.
  std::optional<uint64_t> highlight;
  // Placed-object models: the hashes of the last build (0: never built; a reset keeps them), and
  // per used schematic index where its part of the joined mesh starts and its palette's entries.
  uint64_t placed_mesh_signature = 0;
  uint64_t placed_instance_signature = 0;
  std::map<uint32_t, PaletteOffsets> placed_offsets;
  std::map<uint32_t, std::vector<PaletteEntry>> placed_entries;
  // Makes the block provider of each block-texture rebuild; tests hand in fakes.
  std::function<std::unique_ptr<BlockProvider>()> block_provider = [] { return DiskBlockProvider::make(); };

  // An empty hand-over record, reset to the project's map, and the two spawn skins decoded.
  static TerrainRenderer make(const core::TerrainProject& project);

  // Takes the project's map size: a new page grid, its plan within the page budget and its
  // residency, every page dirty in both maps (none when the grid cannot be shown), and `Shared`
  // emptied of uploads and frames for the new grid.
  void reset(const core::TerrainProject& project);
  // As reset, for the same map under a new page plan (a changed budget, slot cap or coarse
  // pyramid): the grid's pages are that map's still.
  void replan(const core::TerrainProject& project);
  // Keeps the fine slots within a device's `max_layers` layer limit, resetting when the residency
  // holds more.
  void limit_slots(const core::TerrainProject& project, uint32_t max_layers);
  // Advances the residency's frame and drops last frame's view frames, but the snapshot view's
  // (forget_view drops it).
  void begin_frame();

  // The inclusive cell rectangle changed: into `dirty_rect`, and page by page into `dirty_pages`.
  void mark_dirty_rect(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  // The selection changed over the rectangle: page by page into `selection_dirty_pages` only.
  void mark_selection_dirty_rect(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  // Everything changed: every page absent and dirty as a whole (the selection map stays).
  void mark_all_dirty();

  // Up to `limit` pages of a dirty map: pages pending in the residency first, then the others,
  // each group in drain order around `focus` (by row then column without one); with
  // `skip_pending`, only pages that are not pending.
  static std::vector<PageKey> drain_keys(const DirtyPages& pages, const PageResidency& residency,
                                         bool skip_pending = false, const DrainFocus* focus = nullptr,
                                         size_t limit = kMinDrainPages);
  // The uploads of the dirty pages one drain takes (`drain_keys` order, at least two, more while
  // the frame's drain budget lasts), taken out of `dirty_pages` (pending pages left in with
  // `skip_pending`).
  std::vector<terrain3d::Upload> drain_dirty_uploads(const core::TerrainProject& project, bool skip_pending = false);
  // The uploads of the pages of `selection_dirty_pages` one drain takes.
  std::vector<terrain3d::Upload> drain_selection_uploads(const SelectionCells& selection, bool skip_pending = false);
  // Whether a dirty map holds a page that is not pending in the residency.
  bool owes_settled(const DirtyPages& pages) const;
  // Whether the last frame handed over waits for the GPU side's fine set: it is being made, or the
  // frame's uploads were the first to write a fine slot of a set made beside the frames.
  bool fine_owed = false;

  // Drops a view's frame (after one-shot offscreen renders).
  void forget_view(uint32_t view);

  // Rebuilds the block-texture layers and the mix tables when the materials' signature changed;
  // otherwise costs one hash.
  void ensure_block_textures(const core::TerrainProject& project);
  // The image as RGBA; on failure logs "[renderer] failed to load <name>: <error>" and gives none.
  static std::optional<SpawnSkin> init_spawn_skin(std::span<const uint8_t> bytes, std::string_view name);

  // Prepares the frame of a top-down view (2, 3 or 4): fine pages on screen touched when the
  // view samples a fine level, the pages one drain takes of each dirty map (around the middle of
  // the main map view), finished pages published, and the view's frame with its uniforms handed
  // to `Shared`. True while uploads are still owed, so the view keeps repainting until the map
  // has streamed in.
  bool prepare_map(const core::TerrainProject& project, const MapFrameRequest& request);
  // Prepares the frame of a 3D view: the patch walk, fine slots for the pages of fine patches, the
  // pages one drain takes of each dirty map (for views 0 and 1 the pages in view first, nearest
  // the eye first), near patches first for block drawing, and the view's frame with its uniforms
  // handed to `Shared`. The billboard axes of `request` are rewritten for
  // views 0 and 1. True while uploads are still owed (without `claim_fine_slots`: while pages other
  // than freshly claimed ones owe uploads).
  bool prepare(const core::TerrainProject& project, FrameRequest& request);

  // Brings the billboard kinds, atlas, instance lists and spawn marker up to date when the objects,
  // their visibility, the spawn state or terrain under or near them changed; one hash otherwise.
  void ensure_billboards(const core::TerrainProject& project, const LayerVisibility& visibility);
  // Empties both billboard lists (once) and arranges a full rebuild by the next ensure_billboards;
  // the atlas, kind tables and marker stay.
  void clear_billboards();
  // The billboards a 3D view draws: those within `distance` cells of the eye snapped to 2 cells,
  // the MAX_BILLBOARDS nearest when more, and the spawn marker appended for the first-person view
  // when `marker` is set. Cached per view until its key changes. Off: a new empty list, version 0.
  std::pair<BillboardList, uint64_t> cull_billboards(uint32_t view, Vec3 eye, float distance, bool on, bool marker);

  // The GPU frame upload of one view outside the paint pass (offscreen views): TerrainGpu::prepare
  // under the `Shared` lock, then an empty submission that carries the queued writes.
  void pump_gpu(terrain3d::TerrainGpu& gpu, const gpu::Device& device, gpu::Queue& queue, uint32_t view) const;
  // The view, prepared and pumped for this size before, drawn offscreen and read back as RGBA
  // rows, top row first. `gpu` was made for `device` and `format`. Fails like render_pass_to_rgba.
  [[nodiscard]] Result<std::vector<uint8_t>> render_offscreen(const terrain3d::TerrainGpu& gpu, const gpu::Device& device,
                                                              gpu::Queue& queue, uint32_t view, uint32_t width,
                                                              uint32_t height, gpu::TextureFormat format) const;

  // Brings the placed objects' mesh and instances in `Shared` up to date, the highlighted object's
  // blocks brightened; costs two hashes when neither the objects nor the highlight changed.
  // Called once per frame, before any view is drawn.
  void set_placed_voxels(const core::TerrainProject& project, std::optional<uint64_t> highlight_index);

  // The page (px, pz) clipped to the map.
  CellRect page_rect(PageKey page) const;
  // The page table the shader reads: the residency's, with PAGE_UNLOADED for pages not uploaded
  // yet.
  std::vector<uint32_t> shown_page_table() const;

  // The coarse levels the current grid leaves out: the plan's, or the
  // governor's drop as it reads now when that is coarser (it takes effect on the textures with the
  // reset its setter asks for).
  uint32_t plan_drop() const {
    return std::max(plan ? plan->coarse_drop : terrain3d::kMaxCoarseDrop, terrain3d::coarse_drop());
  }

 private:
  // Brings the ground-cover models up to date for a frame; true while a radius change waits for
  // its hold-off.
  bool update_covers(const core::TerrainProject& project, const FrameRequest& request);
  // Both dirty maps drained by one drain each (terrain uploads first), then finished pages
  // published.
  std::vector<terrain3d::Upload> drain_frame_uploads(const core::TerrainProject& project,
                                                     const SelectionCells* selection, bool skip_pending = false);
  // Queues the uploads, copies a changed page table and stores the view's frame, under one lock.
  void hand_over(uint32_t view, const ViewFrame& frame, std::vector<terrain3d::Upload>& uploads);
  // ensure_billboards when the view asks for billboards, else clear_billboards.
  void update_billboards(const core::TerrainProject& project, const LayerVisibility& visibility, bool on);
  // The uniforms every frame shares: map and grid, colour tables, mix tables, coarse drop.
  Uniforms base_uniforms(const core::TerrainProject& project, const LayerVisibility& visibility) const;
  void mark_pages(DirtyPages& pages, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) const;
};

// The signature of what the block textures are built from: per material its colour, blocks and
// weights, smoothing switch and blocks, and distribution.
uint64_t block_texture_signature(const core::TerrainProject& project);

}  // namespace quarrend::render

// The GPU frame upload of the terrain renderer: page textures with their degrade path, page
// table, texture uploads, block material array, and per view its uniforms, instances and bind
// groups.
//
// Sections: page textures · uploads and shared resources · views · prepare.
#include <algorithm>
#include <mutex>
#include <cassert>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/platform/log.hpp"
#include "core/platform/thread_start.hpp"
#include "render/object_preview.hpp"
#include "render/terrain/page_residency.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render::terrain3d {
namespace {

using namespace gpu;

template <class T>
std::span<const uint8_t> bytes_of(const T& v) {
  return {reinterpret_cast<const uint8_t*>(&v), sizeof(T)};
}
template <class T>
std::span<const uint8_t> bytes_of(std::span<const T> v) {
  return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

struct ChannelSpec {
  const char* fine;
  const char* coarse;
  TextureFormat format;
};
constexpr std::array<ChannelSpec, kPageChannels> kChannels = {{
    {"height_pages", "height_pages_coarse", TextureFormat::R16Sint},
    {"surface_pages", "surface_pages_coarse", TextureFormat::R8Uint},
    {"tile_water_pages", "tile_water_pages_coarse", TextureFormat::R16Sint},
    {"fluid_pages", "fluid_pages_coarse", TextureFormat::R8Uint},
    {"overlay_pages", "overlay_pages_coarse", TextureFormat::Rgba32Uint},
    {"selection_pages", "selection_pages_coarse", TextureFormat::R8Uint},
}};

// The channel of an upload's plane code (without the coarse flag); none for unassigned codes.
std::optional<PageChannel> page_channel(uint32_t code) {
  switch (code) {
    case 0: return kHeight;
    case 1: return kSurface;
    case 2: return kTileWater;
    case 3: return kOverlay;
    case 4: return kFluid;
    case 7: return kSelection;
    default: return std::nullopt;
  }
}

constexpr uint32_t kFineSize = 1024;
constexpr uint32_t kCoarseLevels = 8;  // levels 3 … 10 of a page
constexpr uint32_t kCellSide = 16;
constexpr uint64_t kCellBytes = kCellSide * kCellSide * 4;
constexpr uint32_t kMaterialLevels = 5;  // 16, 8, 4, 2 and 1 texels
constexpr uint64_t kMaxMaterialLayers = 512;

TextureViewDescriptor array_view(std::string_view label) {
  TextureViewDescriptor d;
  d.label = std::string(label);
  d.dimension = TextureViewDimension::D2Array;
  return d;
}

BufferBinding whole(const Buffer& buffer) { return {buffer, 0, std::nullopt}; }

// t of the light: clamp(2 · sun y + 0.5, 0, 1).
float daylight(float sun_y) { return std::clamp(2.0f * sun_y + 0.5f, 0.0f, 1.0f); }

}  // namespace

std::vector<uint8_t> block_material_mip(std::span<const uint8_t> level, uint32_t side) {
  assert(side >= 2 && level.size() == size_t{side} * side * 4 && "a square RGBA level of at least 2 × 2");
  const uint32_t half = side / 2;
  std::vector<uint8_t> out(size_t{half} * half * 4);
  for (uint32_t r = 0; r < half; ++r) {
    for (uint32_t c = 0; c < half; ++c) {
      auto at = [&](uint32_t row, uint32_t col) { return &level[(size_t{row} * side + col) * 4]; };
      const uint8_t* block[4] = {at(2 * r, 2 * c), at(2 * r, 2 * c + 1), at(2 * r + 1, 2 * c), at(2 * r + 1, 2 * c + 1)};
      uint8_t* o = &out[(size_t{r} * half + c) * 4];
      uint32_t alphas = 0;
      for (const uint8_t* p : block) alphas += p[3];
      if (alphas == 0) {
        // Fully transparent: the colour stays the top-left texel's, so filtering at the cut-out's
        // edge does not darken towards black.
        std::copy(block[0], block[0] + 3, o);
        o[3] = 0;
        continue;
      }
      for (int ch = 0; ch < 3; ++ch) {
        uint32_t sum = 0;
        for (const uint8_t* p : block) sum += uint32_t{p[ch]} * p[3];
        o[ch] = static_cast<uint8_t>(sum / alphas);
      }
      o[3] = static_cast<uint8_t>(alphas / 4);
    }
  }
  return out;
}

// ---- page textures ------------------------------------------------------------------------------

namespace {

using gpu_alloc::AllocError;

AllocError refuse(AllocError e) {
  gpu_alloc::REFUSED.store(true);
  core::log::info("[gpu_alloc] refus : " + std::string(gpu_alloc::name(e)));
  return e;
}

TextureDescriptor page_texture_descriptor(std::string_view label, TextureFormat format, uint32_t layers, uint32_t size,
                                          uint32_t mips) {
  return {std::string(label), {size, size, layers}, mips, 1, format, TextureUsage::CopyDst | TextureUsage::TextureBinding};
}

// A texture made (or taken) inside `checked`, between an out-of-memory scope and a validation
// scope of its own: with its view, or the refusal, the texture then destroyed.
template <class Make>
std::variant<PageTexture, AllocError> checked(const Device& device, std::string_view label, Make&& make) {
  device.push_error_scope(ErrorFilter::OutOfMemory);
  device.push_error_scope(ErrorFilter::Validation);
  Texture texture = make();
  const auto validation = gpu_alloc::ready(device.pop_error_scope()).value_or(std::nullopt);
  const auto oom = gpu_alloc::ready(device.pop_error_scope()).value_or(std::nullopt);
  if (oom) {
    texture.destroy();
    return refuse(AllocError::OutOfMemory);
  }
  if (validation) {
    texture.destroy();
    core::log::info("[gpu_alloc] validation: " + validation->message);
    return refuse(AllocError::TooLarge);
  }
  TextureView view = texture.create_view(array_view(label));
  return PageTexture{std::move(texture), std::move(view)};
}

bool beyond_limits(const Device& device, uint32_t layers, uint32_t size) {
  return size > device.limits().max_texture_dimension_2d || layers > device.limits().max_texture_array_layers;
}

}  // namespace

std::variant<PageTexture, gpu_alloc::AllocError> TerrainGpu::create_page_texture(const Device& device,
                                                                                 std::string_view label,
                                                                                 TextureFormat format, uint32_t layers,
                                                                                 uint32_t size, uint32_t mips) {
  if (beyond_limits(device, layers, size)) return refuse(AllocError::TooLarge);
  return checked(device, label,
                 [&] { return device.create_texture(page_texture_descriptor(label, format, layers, size, mips)); });
}

namespace {

// Creates the six textures of one set in channel order, stopping at the first refusal.
bool create_set(const Device& device, bool coarse, uint32_t layers, uint32_t size, uint32_t mips,
                std::array<std::optional<PageTexture>, kPageChannels>& out) {
  for (uint32_t c = 0; c < kPageChannels; ++c) {
    auto made = TerrainGpu::create_page_texture(device, coarse ? kChannels[c].coarse : kChannels[c].fine,
                                                kChannels[c].format, layers, size, mips);
    if (auto* page = std::get_if<PageTexture>(&made)) {
      out[c] = std::move(*page);
      continue;
    }
    return false;
  }
  return true;
}

void release(std::array<std::optional<PageTexture>, kPageChannels>& set) {
  for (auto& page : set) {
    if (page) page->texture.destroy();
    page.reset();
  }
}

void release(std::array<std::vector<PageTexture>, kPageChannels>& sets) {
  for (auto& arrays : sets) {
    for (PageTexture& page : arrays) page.texture.destroy();
    arrays.clear();
  }
}

// Every page texture of the grid in place: the fine set and the coarse arrays.
void release_page_textures(TerrainGpu& t) {
  release(t.fine_pages);
  release(t.coarse_pages);
  release(t.coarse_split);
}

// A page table of `pages` entries, written by the next upload.
void new_page_table(TerrainGpu& t, const Device& device, uint64_t pages) {
  t.page_table = device.create_buffer({"terrain_page_table", 4 * pages, BufferUsage::Storage | BufferUsage::CopyDst, false});
  t.page_table_generation_seen = 0;
}

// Whether the page textures `t` holds have the shapes a grid asks for: `fine` layers in the fine
// set (made or not), the coarse sets over `arrays` arrays of `per_array` layers (the last one the
// rest of `pages`), at `drop`.
bool pages_shaped(const TerrainGpu& t, uint64_t pages, uint64_t fine, uint64_t per_array, uint64_t arrays,
                  uint32_t drop) {
  if (t.fine_layers != fine) return false;
  for (uint32_t c = 0; c < kPageChannels; ++c) {
    if (!t.fine_pages[c] || !t.coarse_pages[c] || t.coarse_split[c].size() + 1 != arrays) return false;
    for (uint64_t k = 0; k < arrays; ++k) {
      const Texture& a = k == 0 ? t.coarse_pages[c]->texture : t.coarse_split[c][k - 1].texture;
      if (a.size().depth_or_array_layers != std::min(per_array, pages - k * per_array) ||
          a.size().width != (128u >> drop) || a.mip_level_count() != kCoarseLevels - drop) {
        return false;
      }
    }
  }
  return true;
}

// After a refused fine set of `fine` layers: the next generation asks for half as many, or the
// log says that even one cannot be had.
void fine_refused(uint64_t fine) {
  if (fine <= 1) {
    core::log::info("[gpu_alloc] pages terrain impossibles a allouer, meme au minimum");
  } else {
    set_slot_cap(static_cast<size_t>(fine / 2));
  }
}

// A texture started beside the frames into `pending`, between error scopes of its own; false
// when it was refused at once (beyond the device's limits, or its budget).
bool start_beside(const Device& device, const TextureDescriptor& descriptor, gpu::PendingTexture& pending) {
  if (beyond_limits(device, descriptor.size.depth_or_array_layers, descriptor.size.width)) {
    refuse(AllocError::TooLarge);
    return false;
  }
  device.push_error_scope(ErrorFilter::OutOfMemory);
  device.push_error_scope(ErrorFilter::Validation);
  pending = device.create_texture_beside(descriptor);
  const auto validation = gpu_alloc::ready(device.pop_error_scope()).value_or(std::nullopt);
  const auto oom = gpu_alloc::ready(device.pop_error_scope()).value_or(std::nullopt);
  if (oom || validation) {
    if (validation) core::log::info("[gpu_alloc] validation: " + validation->message);
    refuse(oom ? AllocError::OutOfMemory : AllocError::TooLarge);
    return false;
  }
  return true;
}

using PageShapes = TerrainGpu::PageShapes;

// After a refused page set: no page texture for this generation, and the coarse pyramid (while
// it can drop a level, when a coarse array was refused) or the fine slot cap lowered for the next.
void pages_refused(TerrainGpu& t, const Shared& shared, bool coarse_refused, const PageShapes& shapes) {
  t.failed_generation = shared.generation;
  if (coarse_refused && shapes.drop < 2) {
    set_coarse_drop(shapes.drop + 1);
  } else {
    fine_refused(shapes.fine);
  }
}

// A grid's made sets put in place, with the programs for its number of coarse arrays and a new
// page table.
void install_pages(TerrainGpu& t, const Device& device, const PageShapes& shapes,
                   std::array<std::optional<PageTexture>, kPageChannels>& fine_set,
                   std::array<std::optional<PageTexture>, kPageChannels>& coarse_set,
                   std::array<std::vector<PageTexture>, kPageChannels>& split) {
  // A grid whose coarse pages fit one array is drawn by the programs that read only that array.
  if ((shapes.arrays <= 1) != t.one_coarse_array) t.build_terrain_pipelines(device, shapes.arrays <= 1);
  t.fine_pages = std::move(fine_set);
  t.fine_layers = static_cast<uint32_t>(shapes.fine);
  t.fine_made = false;
  t.coarse_pages = std::move(coarse_set);
  t.coarse_split = std::move(split);
  t.coarse_per_array = static_cast<uint32_t>(shapes.per_array);
  new_page_table(t, device, shapes.pages);
  for (auto& [id, v] : t.views) v.terrain_group = {};
}

// How a grid's page textures came out of a frame: made (or kept), being made beside the frames,
// or refused (none for this generation).
enum class PagesOutcome : uint8_t { Made, Making, Refused };

// A grid's coarse sets (all made when `coarse_ok`) put in place with a fine stand-in made at
// once, or released when one of them was refused.
PagesOutcome finish_pages(TerrainGpu& t, const Device& device, const Shared& shared, const PageShapes& shapes,
                          bool coarse_ok, std::array<std::optional<PageTexture>, kPageChannels>& coarse_set,
                          std::array<std::vector<PageTexture>, kPageChannels>& split) {
  std::array<std::optional<PageTexture>, kPageChannels> fine_set;
  if (!coarse_ok || !create_set(device, false, 1, 1, 1, fine_set)) {
    release(fine_set);
    release(coarse_set);
    release(split);
    pages_refused(t, shared, !coarse_ok, shapes);
    return PagesOutcome::Refused;
  }
  install_pages(t, device, shapes, fine_set, coarse_set, split);
  return PagesOutcome::Made;
}

// The descriptor of coarse array `k` of a channel.
TextureDescriptor coarse_descriptor(PageChannel c, uint64_t k, const PageShapes& shapes) {
  const auto layers = static_cast<uint32_t>(std::min(shapes.per_array, shapes.pages - k * shapes.per_array));
  return page_texture_descriptor(kChannels[c].coarse, kChannels[c].format, layers, 128u >> shapes.drop,
                                 kCoarseLevels - shapes.drop);
}

// Takes the coarse sets being made beside the frames once every one is made (waiting for them
// with `wait`), with a fine stand-in made at once, and puts them in place; refused as
// recreate_pages is when one of them was.
PagesOutcome take_pages(TerrainGpu& t, const Device& device, Shared& shared, bool wait) {
  TerrainGpu::PagesMaking& making = *t.pages_making;
  bool made = true;
  for (const auto& arrays : making.coarse) {
    for (const gpu::PendingTexture& pending : arrays) made = made && pending.ready();
  }
  if (!made && !wait) return PagesOutcome::Making;
  TerrainGpu::PagesMaking taken = std::move(making);
  t.pages_making.reset();
  // What the views drew meanwhile (the old grid's textures or the stand-in) gives way.
  release_page_textures(t);
  t.pages_standing_in = false;
  const PageShapes& shapes = taken.shapes;
  std::array<std::optional<PageTexture>, kPageChannels> coarse_set;
  std::array<std::vector<PageTexture>, kPageChannels> split;
  bool coarse_ok = true;
  for (uint32_t c = 0; c < kPageChannels && coarse_ok; ++c) {
    for (size_t k = 0; k < taken.coarse[c].size() && coarse_ok; ++k) {
      auto page = checked(device, kChannels[c].coarse, [&] { return taken.coarse[c][k].take(); });
      if (auto* made_page = std::get_if<PageTexture>(&page)) {
        if (k == 0) {
          coarse_set[c] = std::move(*made_page);
        } else {
          split[c].push_back(std::move(*made_page));
        }
      } else {
        coarse_ok = false;
      }
    }
  }
  return finish_pages(t, device, shared, shapes, coarse_ok, coarse_set, split);
}

bool pages_ready(const TerrainGpu& t);

// Starts a grid's coarse sets beside the frames into `making`; false when one was refused at once.
bool start_coarse_beside(const Device& device, const PageShapes& shapes, TerrainGpu::PagesMaking& making) {
  making = {};
  making.shapes = shapes;
  for (uint32_t c = 0; c < kPageChannels; ++c) {
    for (uint64_t k = 0; k < shapes.arrays; ++k) {
      const TextureDescriptor d = coarse_descriptor(static_cast<PageChannel>(c), k, shapes);
      if (!start_beside(device, d, making.coarse[c].emplace_back())) return false;
    }
  }
  return true;
}

// A stand-in for a new map's sets while they are made beside the frames: a texel a channel in
// each coarse array the grid has, under a page table that says no page is loaded, so the views
// show the new map's place as a map whose uploads have not arrived, never another map's pages.
// False when even these were refused (the views then draw no terrain until the sets are taken).
bool stand_in(TerrainGpu& t, const Device& device, Queue& queue, PageShapes shapes) {
  std::array<std::optional<PageTexture>, kPageChannels> fine_set, coarse_set;
  std::array<std::vector<PageTexture>, kPageChannels> split;
  bool ok = create_set(device, false, 1, 1, 1, fine_set);
  for (uint64_t k = 0; k < shapes.arrays && ok; ++k) {
    std::array<std::optional<PageTexture>, kPageChannels> set;
    ok = create_set(device, true, 1, 1, 1, set);
    for (uint32_t c = 0; c < kPageChannels; ++c) {
      if (k == 0) {
        coarse_set[c] = std::move(set[c]);
      } else if (set[c]) {
        split[c].push_back(std::move(*set[c]));
      }
    }
  }
  if (!ok) {
    release(fine_set);
    release(coarse_set);
    release(split);
    return false;
  }
  shapes.fine = 1;
  install_pages(t, device, shapes, fine_set, coarse_set, split);
  const std::vector<uint32_t> unloaded(shapes.pages, PAGE_UNLOADED);
  queue.write_buffer(t.page_table, 0, bytes_of(std::span<const uint32_t>(unloaded)));
  t.pages_standing_in = true;
  return true;
}

// Recreates the page textures for the grid of `shared` as its plan says: the coarse sets over
// ceil(pages / layer limit) arrays, and a fine set of a texel a channel in place of the one the
// grid asks for, which `make_fine_pages` makes once a page first takes a fine slot (a fine set is
// tens of megabytes that a view from afar never reads, and a software rasterizer clears every
// byte of a new texture). Coarse sets of more than `pages_beside_bytes` are started beside the
// frames unless the frame is to `wait` (take_pages puts them in place). Refused when a texture
// was, after lowering the coarse pyramid or the fine slot cap for the next generation. A grid
// without a plan (beyond the page budget) gets no textures. Textures that already have the shapes
// the grid asks for are kept: their old texels are never read, since a new grid's pages count as
// not loaded until their uploads arrive and no page has a fine slot before its own uploads.
PagesOutcome recreate_pages(TerrainGpu& t, const Device& device, Queue& queue, Shared& shared, bool wait) {
  t.generation_seen = shared.generation;
  for (auto& [id, v] : t.views) v.terrain_group = {};
  // Sets still being made, and the uploads they held, were for the grid before.
  for (gpu::PendingTexture& pending : t.fine_making) pending = {};
  t.fine_held.clear();
  t.pages_making.reset();
  if (!shared.plan) {
    release_page_textures(t);
    t.failed_generation = shared.generation;
    return PagesOutcome::Refused;
  }
  PageShapes shapes;
  shapes.pages = std::max<uint64_t>(uint64_t{shared.pages_x} * shared.pages_z, 1);
  const uint64_t limit = std::max<uint32_t>(t.max_layers, 1);
  shapes.fine = std::clamp<uint64_t>(std::min(shared.plan->fine_slots, shapes.pages), 1, limit);
  shapes.per_array = std::min(shapes.pages, limit);
  shapes.arrays = std::min<uint64_t>((shapes.pages + shapes.per_array - 1) / shapes.per_array, kCoarseArrays);
  if ((shapes.pages + shapes.per_array - 1) / shapes.per_array > kCoarseArrays) {
    core::log::info("[gpu_alloc] " + std::to_string(shapes.pages) + " pages au-dela de " +
                    std::to_string(kCoarseArrays) + " tableaux de " + std::to_string(shapes.per_array) + " couches");
  }
  shapes.drop = std::max(shared.plan->coarse_drop, coarse_drop());
  const uint64_t pages_bound = std::min(shapes.pages, shapes.arrays * shapes.per_array);
  const bool beside = !wait && pages_bound * coarse_page_bytes(shapes.drop) > t.pages_beside_bytes;
  // The same map under a new plan: the textures in place hold its pages (or stand in for them),
  // and draw them with their own page table until the new sets are taken.
  bool keep = beside && shared.map == t.map_seen && pages_ready(t) && t.page_table &&
              t.page_table.size() == 4 * shapes.pages;
  t.map_seen = shared.map;
  if (!t.pages_standing_in &&
      pages_shaped(t, shapes.pages, shapes.fine, shapes.per_array, shapes.arrays, shapes.drop)) {
    new_page_table(t, device, shapes.pages);
    return PagesOutcome::Made;
  }
  if (!keep) {
    release_page_textures(t);
    t.pages_standing_in = false;
  }

  if (beside) {
    TerrainGpu::PagesMaking making;
    const bool refused_before = gpu_alloc::REFUSED.load();
    bool started = start_coarse_beside(device, shapes, making);
    if (!started && keep) {
      // Held alongside, the old textures may be what the device has no room for: a refusal they
      // cause must not cost the new plan a level, so they go and the sets are asked for again.
      release_page_textures(t);
      keep = false;
      started = start_coarse_beside(device, shapes, making);
      if (started) gpu_alloc::REFUSED.store(refused_before);
    }
    if (!started) {
      release_page_textures(t);
      t.pages_standing_in = false;
      pages_refused(t, shared, true, shapes);
      return PagesOutcome::Refused;
    }
    t.pages_making = std::move(making);
    if (!keep) stand_in(t, device, queue, shapes);
    return PagesOutcome::Making;
  }

  std::array<std::optional<PageTexture>, kPageChannels> coarse_set;
  std::array<std::vector<PageTexture>, kPageChannels> split;
  bool coarse_ok = true;
  for (uint64_t k = 0; k < shapes.arrays && coarse_ok; ++k) {
    const auto layers = static_cast<uint32_t>(std::min(shapes.per_array, shapes.pages - k * shapes.per_array));
    std::array<std::optional<PageTexture>, kPageChannels> set;
    coarse_ok = create_set(device, true, layers, 128u >> shapes.drop, kCoarseLevels - shapes.drop, set);
    for (uint32_t c = 0; c < kPageChannels; ++c) {
      if (k == 0) {
        coarse_set[c] = std::move(set[c]);
      } else if (set[c]) {
        split[c].push_back(std::move(*set[c]));
      }
    }
  }
  return finish_pages(t, device, shared, shapes, coarse_ok, coarse_set, split);
}

BindGroup terrain_group(const TerrainGpu& t, const Device& device, const ViewGpu& v);

bool writes_fine_slot(const Upload& u) { return (u.texture & kCoarsePlane) == 0 && page_channel(u.texture); }

// Every page texture dropped for this generation after a refusal of the fine set, and the slot
// cap lowered for the next, as when recreate_pages is refused.
void fine_set_refused(TerrainGpu& t, Shared& shared) {
  for (auto& [id, v] : t.views) v.terrain_group = {};
  for (gpu::PendingTexture& pending : t.fine_making) pending = {};
  t.fine_held.clear();
  release_page_textures(t);
  t.failed_generation = shared.generation;
  fine_refused(t.fine_layers);
}

// Starts the six textures of the grid's fine set beside the frames; false when one was refused
// at once (beyond the device's limits, or its budget).
bool start_fine_set(TerrainGpu& t, const Device& device) {
  for (uint32_t c = 0; c < kPageChannels; ++c) {
    const TextureDescriptor d =
        page_texture_descriptor(kChannels[c].fine, kChannels[c].format, t.fine_layers, kFineSize, FINE_MIPS);
    if (!start_beside(device, d, t.fine_making[c])) return false;
  }
  return true;
}

// A small fine set is made whole in the first frame that uploads to it, and that frame waits for
// it (a software rasterizer clears every byte of a new texture: some 15 ms for the start map's one
// slot). Started by the warm-up, beside the interface's layout pass, it is made by then. A big set
// is left to the uploads that need it (a view from afar never reads it). A refusal is what the
// first frame's would be.
void start_small_fine_set(TerrainGpu& t, const Device& device, Shared& shared) {
  if (t.fine_made || t.making_fine_pages() || t.fine_layers == 0 || fine_set_beside(t.fine_layers) || !pages_ready(t)) {
    return;
  }
  if (!start_fine_set(t, device)) fine_set_refused(t, shared);
}

// The grid's fine set in place of its stand-in. Once `shared`'s uploads first write a fine slot,
// its textures are started beside the frames (a software rasterizer clears every byte of a new
// texture, and a fine set is up to gigabytes that a view from afar never reads; a small set is
// waited for at once, `fine_set_beside`); until they are taken, the uploads to fine slots wait,
// and the drains leave the pages with a fine slot dirty (`Shared::fine_state`). Taken once all are
// made (at once with `wait`), with the waiting uploads put back first and the bind groups of the
// views that had one made again over it (a view drawn in pieces over several frames, as the save
// thumbnail is, goes on drawing). False when it was refused, with every page texture dropped for
// this generation and the slot cap lowered for the next.
bool make_fine_pages(TerrainGpu& t, const Device& device, Shared& shared, TerrainGpu::FineSet wait) {
  if (t.fine_made) return true;
  if (!fine_set_beside(t.fine_layers)) wait = TerrainGpu::FineSet::Wait;
  std::vector<Upload>& uploads = shared.uploads;
  if (!t.making_fine_pages()) {
    if (std::none_of(uploads.begin(), uploads.end(), writes_fine_slot)) return true;
    if (!start_fine_set(t, device)) {
      fine_set_refused(t, shared);
      return false;
    }
  }
  const auto fine = std::stable_partition(uploads.begin(), uploads.end(), [](const Upload& u) { return !writes_fine_slot(u); });
  t.fine_held.insert(t.fine_held.end(), std::make_move_iterator(fine), std::make_move_iterator(uploads.end()));
  uploads.erase(fine, uploads.end());
  const bool made = std::all_of(t.fine_making.begin(), t.fine_making.end(), [](const auto& p) { return p.ready(); });
  if (!made && wait == TerrainGpu::FineSet::Beside) return true;

  std::array<std::optional<PageTexture>, kPageChannels> fine_set;
  for (uint32_t c = 0; c < kPageChannels; ++c) {
    auto taken = checked(device, kChannels[c].fine, [&] { return t.fine_making[c].take(); });
    auto* page = std::get_if<PageTexture>(&taken);
    if (!page) {
      release(fine_set);
      fine_set_refused(t, shared);
      return false;
    }
    fine_set[c] = std::move(*page);
  }
  release(t.fine_pages);
  t.fine_pages = std::move(fine_set);
  t.fine_made = true;
  uploads.insert(uploads.begin(), std::make_move_iterator(t.fine_held.begin()), std::make_move_iterator(t.fine_held.end()));
  t.fine_held.clear();
  for (auto& [id, v] : t.views) {
    if (v.terrain_group) v.terrain_group = terrain_group(t, device, v);
  }
  return true;
}

// The texture an upload writes and the layer within it: the fine slot, or the coarse array of the
// logical page; none for an unassigned plane or a page past the bound arrays.
std::optional<std::pair<const Texture*, uint32_t>> upload_target(const TerrainGpu& t, const Upload& u) {
  const std::optional<PageChannel> channel = page_channel(u.texture & ~kCoarsePlane);
  if (!channel) return std::nullopt;
  if ((u.texture & kCoarsePlane) == 0) {
    if (!t.fine_pages[*channel]) return std::nullopt;
    return std::pair{&t.fine_pages[*channel]->texture, u.layer};
  }
  const std::optional<CoarseLayer> at = coarse_layer(u.layer, t.coarse_per_array);
  if (!at || !t.coarse_pages[*channel]) return std::nullopt;
  if (at->array == 0) return std::pair{&t.coarse_pages[*channel]->texture, at->layer};
  if (at->array > t.coarse_split[*channel].size()) return std::nullopt;
  return std::pair{&t.coarse_split[*channel][at->array - 1].texture, at->layer};
}

// ---- uploads and shared resources ---------------------------------------------------------------

namespace {

// Written uploads of this many bytes together are freed on a thread of their own: a whole page's
// planes are some thirty megabytes of mappings of their own, whose return to the system took the
// frame that wrote them several milliseconds.
constexpr uint64_t kFreeBesideBytes = uint64_t{4} << 20;

void free_written(std::vector<Upload>& uploads) {
  uint64_t bytes = 0;
  for (const Upload& u : uploads) bytes += u.data.size();
  if (bytes < kFreeBesideBytes) {
    uploads.clear();
    return;
  }
  std::vector<Upload> written = std::move(uploads);
  uploads.clear();
  try {
    core::threads::start_unjoined([written = std::move(written)]() mutable { written.clear(); });
  } catch (const std::system_error&) {
    // No thread to be had: the bytes were freed here, with the task that held them.
  }
}

}  // namespace

void apply_uploads(const TerrainGpu& t, Queue& queue, std::vector<Upload>& uploads) {
  for (Upload& u : uploads) {
    const auto target = upload_target(t, u);
    if (!target) continue;
    const auto [texture, layer] = *target;
    const Texture& tex = *texture;
    const Extent3D size = tex.size();
    const uint32_t side = std::max(size.width >> std::min(u.level, 31u), 1u);
    if (layer >= size.depth_or_array_layers || u.level >= tex.mip_level_count() ||
        uint64_t{u.x} + u.width > side || uint64_t{u.z} + u.height > side || u.width == 0 || u.height == 0) {
      continue;
    }
    const uint32_t texel = texel_bytes(tex.format());
    if (u.data.size() < uint64_t{texel} * u.width * u.height) continue;
    queue.write_texture({tex, u.level, {u.x, u.z, layer}}, u.data, {0, texel * u.width, u.height},
                        {u.width, u.height, 1});
  }
  // The device has taken its copies: the bytes are no longer needed here.
  free_written(uploads);
}

// Both thumbnail sets from the atlas when its generation changed or none exist yet; the views'
// billboard groups over the old arrays are dropped.
void update_thumbnails(TerrainGpu& t, const Device& device, Queue& queue, const VersionedAtlas& atlas) {
  if (t.billboard_thumbs && t.billboard_generation_seen == atlas.generation) return;
  t.billboard_generation_seen = atlas.generation;
  if (!t.snapshots) t.snapshots = SnapshotRenderer::make(device);
  const std::vector<BillboardImage> images = billboard_images(device, queue, *t.snapshots, atlas.atlas);
  t.billboard_thumbs = build_thumbnail_arrays(device, queue, t.max_layers, "billboard_thumbs", images);
  t.billboard_thumbs_top =
      build_thumbnail_arrays(device, queue, t.max_layers, "billboard_thumbs_top", atlas.atlas.top_images);
  for (auto& [id, v] : t.views) v.billboard_group = {};
}

// The block material array from the renderer's 16 × 16 RGBA layers with their four smaller
// levels, when their bytes changed. A trailing partial layer is ignored; at most 512 layers, and
// never more than the device holds. Its levels can be read back (copy source) for inspection.
void update_block_textures(TerrainGpu& t, const Device& device, Queue& queue, const Versioned& bytes) {
  if (t.block_textures && t.block_textures_generation == bytes.generation) return;
  const uint64_t images = bytes.bytes.size() / kCellBytes;
  const auto layers = static_cast<uint32_t>(
      images == 0 ? 1 : std::min<uint64_t>({images, std::max(t.max_layers, 1u), kMaxMaterialLayers}));
  Texture texture =
      device.create_texture({"block_textures", {kCellSide, kCellSide, layers}, kMaterialLevels, 1,
                             TextureFormat::Rgba8Unorm,
                             TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::TextureBinding});
  for (uint32_t k = 0; k < layers && (uint64_t{k} + 1) * kCellBytes <= bytes.bytes.size(); ++k) {
    std::vector<uint8_t> level(bytes.bytes.begin() + static_cast<ptrdiff_t>(k * kCellBytes),
                               bytes.bytes.begin() + static_cast<ptrdiff_t>((k + 1) * kCellBytes));
    for (uint32_t m = 0, side = kCellSide; m < kMaterialLevels; ++m, side /= 2) {
      if (m > 0) level = block_material_mip(level, side * 2);
      queue.write_texture({texture, m, {0, 0, k}}, level, {0, side * 4, side}, {side, side, 1});
    }
  }
  TextureView view = texture.create_view(array_view("block_textures"));
  t.block_textures = PageTexture{std::move(texture), std::move(view)};
  t.block_textures_generation = bytes.generation;
  for (auto& [id, v] : t.views) v.terrain_group = {};
}

// A block-model mesh's buffers, index ranges and texture array, when its generation changed or it
// has none yet; the views' bind groups over the old textures are dropped.
void update_model_mesh(TerrainGpu& t, const Device& device, Queue& queue, const VersionedMesh& mesh, ModelMeshes& m,
                       BindGroup ViewGpu::*group) {
  if (m.textures && m.generation == mesh.generation) return;
  m.generation = mesh.generation;
  const PaletteMesh& pm = mesh.mesh;
  m.vertices = device.create_buffer_init("block_mesh_vertices", bytes_of(std::span(pm.vertices)), BufferUsage::Vertex);
  m.indices = device.create_buffer_init("block_mesh_indices", bytes_of(std::span(pm.indices)), BufferUsage::Index);
  m.ranges.clear();
  for (const auto& [first, end] : pm.ranges) {
    // A range past the index list would draw from beyond the buffer: it draws nothing instead.
    const bool inside = first <= end && end <= pm.indices.size();
    m.ranges.push_back(inside ? std::array{first, end} : std::array{0u, 0u});
  }
  m.textures = object_preview::build_texture_array(device, queue, pm.cells, false);
  for (auto& [id, v] : t.views) v.*group = {};
}

// An instance list written into its growing buffer when its generation changed, as much of it as
// fits, and the draw list over what was written: by tile when the list is sorted by tile.
void update_model_instances(const Device& device, Queue& queue, const Generational<VoxelInstance>& list,
                            InstanceBuffer& b, ModelMeshes& m, std::string_view label, bool tiled = false) {
  if (b.stamp == list.generation) return;
  b.stamp = list.generation;
  const uint64_t n = gpu_alloc::grow(device, b.buffer, b.capacity, list.items.size(), kVoxelInstanceBytes, label);
  const std::span<const VoxelInstance> written = std::span(list.items).first(n);
  b.count = static_cast<uint32_t>(n);
  if (n > 0) queue.write_buffer(b.buffer, 0, bytes_of(written));
  if (tiled) {
    model_tiles::TiledDraws d = model_tiles::tiled_draw_list(written);
    m.draws = std::move(d.draws);
    m.boxes = std::move(d.boxes);
  } else {
    m.draws = block_model_mesh::model_draw_list(written);
    m.boxes.clear();
  }
}

// ---- views --------------------------------------------------------------------------------------

BindGroup terrain_group(const TerrainGpu& t, const Device& device, const ViewGpu& v) {
  auto view = [](const std::optional<PageTexture>& p) { return p->view; };
  const auto& f = t.fine_pages;
  const auto& c = t.coarse_pages;
  // Coarse arrays 1 and 2 of each plane; a grid within the limit binds its only array there too.
  auto split = [&](PageChannel ch, uint32_t k) {
    return k <= t.coarse_split[ch].size() ? t.coarse_split[ch][k - 1].view : c[ch]->view;
  };
  std::vector<BindGroupEntry> entries = {{0, whole(v.terrain_uniforms)},
                                         {1, view(f[kHeight])},
                                         {2, view(f[kSurface])},
                                         {3, view(f[kTileWater])},
                                         {4, view(f[kOverlay])},
                                         {5, view(t.block_textures)},
                                         {6, t.block_tex_sampler},
                                         {7, whole(t.page_table)},
                                         {8, view(c[kHeight])},
                                         {9, view(c[kSurface])},
                                         {10, view(f[kSelection])},
                                         {11, view(c[kTileWater])},
                                         {12, view(c[kOverlay])},
                                         {13, view(c[kSelection])},
                                         {14, view(f[kFluid])},
                                    {15, view(c[kFluid])}};
  uint32_t binding = kFirstSplitBinding;
  for (PageChannel ch : kSplitOrder) {
    for (uint32_t k = 1; k < kCoarseArrays; ++k) entries.push_back({binding++, split(ch, k)});
  }
  return device.create_bind_group({"terrain", t.terrain_layout, std::move(entries)});
}

// The billboard group over the side-view or top-view thumbnails; arrays past a set's own are bound
// to its first.
BindGroup billboard_group(const TerrainGpu& t, const Device& device, const ViewGpu& v) {
  const ThumbnailArrays& arrays = v.billboard_top ? t.billboard_thumbs_top : t.billboard_thumbs;
  std::vector<BindGroupEntry> entries = {
      {0, whole(v.billboard_uniforms)}, {1, arrays.views[0]}, {2, t.billboard_sampler}};
  for (uint32_t k = 1; k < kThumbArrays; ++k) {
    entries.push_back({kFirstThumbBinding + k - 1, k < arrays.views.size() ? arrays.views[k] : arrays.views[0]});
  }
  return device.create_bind_group({"billboard", t.billboard_layout, std::move(entries)});
}

BindGroup model_group(const TerrainGpu& t, const Device& device, const ViewGpu& v, const TextureView& textures,
                      const char* label) {
  return device.create_bind_group(
      {label, t.block_model_layout, {{0, whole(v.voxel_uniforms)}, {1, textures}, {2, t.ghost_voxel_sampler}}});
}

bool pages_ready(const TerrainGpu& t) {
  for (uint32_t c = 0; c < kPageChannels; ++c) {
    if (!t.fine_pages[c] || !t.coarse_pages[c]) return false;
  }
  return true;
}

void prepare_view(TerrainGpu& t, const Device& device, Queue& queue, const ViewFrame& frame, ViewGpu& v) {
  v.draw_mode = frame.draw_mode;
  v.near_count = frame.near_count;
  v.covers = frame.covers;
  v.view_proj = frame.uniforms.mvp;
  if (!v.terrain_group && pages_ready(t) && t.block_textures && t.page_table) v.terrain_group = terrain_group(t, device, v);

  // The ground's patches, then the water pass's; what does not fit is left out, the water first.
  const uint64_t wanted = frame.patches.size() + frame.water.size();
  const uint64_t fits = gpu_alloc::grow(device, v.terrain_instances, v.terrain_capacity, wanted, sizeof(Instance),
                                        "terrain_instances");
  const uint64_t patches = std::min<uint64_t>(fits, frame.patches.size());
  const uint64_t water = std::min<uint64_t>(fits - patches, frame.water.size());
  v.patch_count = static_cast<uint32_t>(patches);
  v.water_first = v.patch_count;
  v.water_count = static_cast<uint32_t>(water);
  if (patches > 0) queue.write_buffer(v.terrain_instances, 0, bytes_of(std::span(frame.patches).first(patches)));
  if (water > 0) {
    queue.write_buffer(v.terrain_instances, patches * sizeof(Instance), bytes_of(std::span(frame.water).first(water)));
  }
  // The parts of the terrain program the frame needs, the smooth patches' runs that reach the
  // map's edge or not, and (once the frame's bind groups are there) the programs they draw with.
  v.parts = frame_parts(frame.uniforms);
  v.edge_runs.clear();
  for (uint32_t k = 0; k < v.patch_count; ++k) {
    const bool reaches = reaches_map_edge(frame.patches[k], frame.uniforms.a[0], frame.uniforms.a[1]);
    if (v.edge_runs.empty() || v.edge_runs.back().second != reaches) {
      v.edge_runs.push_back({k + 1, reaches});
    } else {
      v.edge_runs.back().first = k + 1;
    }
  }
  // The shader finds a page's coarse array from the layers per array; the frame cannot know it.
  auto uniforms = frame.uniforms;
  uniforms.g[1] = static_cast<float>(t.coarse_per_array);
  queue.write_buffer(v.terrain_uniforms, 0, bytes_of(uniforms));

  const float sun_y = frame.uniforms.c[1];
  const float day = daylight(sun_y);
  const uint64_t old_capacity = v.billboard_capacity;
  const std::vector<BillboardInstance>& bbs = *frame.billboards;
  const uint64_t n = gpu_alloc::grow(device, v.billboard_instances, v.billboard_capacity, bbs.size(),
                                     sizeof(BillboardInstance), "billboard_instances");
  v.billboard_count = static_cast<uint32_t>(n);
  if (n > 0) {
    if (frame.billboard_version != v.billboard_version || v.billboard_capacity != old_capacity) {
      v.billboard_version = frame.billboard_version;
      queue.write_buffer(v.billboard_instances, 0, bytes_of(std::span(bbs).first(n)));
    }
    BbUniforms bb;
    bb.mvp = frame.uniforms.mvp;
    bb.right = {frame.bb_right[0], frame.bb_right[1], frame.bb_right[2], 0.0f};
    bb.up = {frame.bb_up[0], frame.bb_up[1], frame.bb_up[2], 0.0f};
    bb.params = frame.is_map ? std::array{1.0f, 1.0f, 1.0f, 1.0f}
                             : std::array{0.0f, 0.1925f + day * 0.8075f, 0.217f + day * 0.783f, 0.2975f + day * 0.7025f};
    if (frame.is_map != v.billboard_top) {
      v.billboard_top = frame.is_map;
      v.billboard_group = {};
    }
    // w: the layers per thumbnail array, from which the shader picks an image's array.
    const ThumbnailArrays& arrays = v.billboard_top ? t.billboard_thumbs_top : t.billboard_thumbs;
    bb.cam_pos = {frame.eye[0], frame.eye[1], frame.eye[2], static_cast<float>(arrays.per_array)};
    queue.write_buffer(v.billboard_uniforms, 0, bytes_of(bb));
    if (!v.billboard_group && arrays) v.billboard_group = billboard_group(t, device, v);
  }

  if (!v.ghost_group && t.object_meshes.textures) {
    v.ghost_group = model_group(t, device, v, t.object_meshes.textures, "ghost_voxel");
  }
  if (!v.cover_group && t.cover_meshes.textures) {
    v.cover_group = model_group(t, device, v, t.cover_meshes.textures, "cover_voxel");
  }

  // The programs the frame draws with, once its bind groups say which passes it has.
  for (const PaintStep& step : t.paint_steps_of(v)) t.build_program(device, step.pass, step.parts);

  VoxelUniforms voxel;
  voxel.mvp = frame.uniforms.mvp;
  voxel.inv_mvp = math::identity();
  const auto& c = frame.uniforms.c;
  voxel.light = sun_y >= 0.0f ? std::array{c[0], c[1], c[2], day} : std::array{-c[0], -c[1], -c[2], day};
  queue.write_buffer(v.voxel_uniforms, 0, bytes_of(voxel));
}

}  // namespace

ViewGpu ViewGpu::make(const Device& device) {
  ViewGpu v;
  constexpr uint32_t uniform = BufferUsage::Uniform | BufferUsage::CopyDst;
  constexpr uint32_t vertex = BufferUsage::Vertex | BufferUsage::CopyDst;
  v.terrain_uniforms = device.create_buffer({"terrain_uniforms", sizeof(Uniforms), uniform, false});
  v.terrain_instances = device.create_buffer({"terrain_instances", 4096 * sizeof(Instance), vertex, false});
  v.billboard_uniforms = device.create_buffer({"billboard_uniforms", sizeof(BbUniforms), uniform, false});
  v.billboard_instances = device.create_buffer({"billboard_instances", 256 * sizeof(BillboardInstance), vertex, false});
  v.voxel_uniforms = device.create_buffer({"ghost_uniforms", sizeof(VoxelUniforms), uniform, false});
  return v;
}

void TerrainGpu::warm_up(const Device& device, Queue& queue, std::mutex& mutex, Shared& shared, uint32_t parts,
                         uint32_t views) {
  {
    std::lock_guard lock(mutex);
    prepare(device, queue, shared, kNoView);
    start_small_fine_set(*this, device, shared);
  }
  warm_passes(device, queue, parts, views);
}

void TerrainGpu::warm_passes(const Device& device, Queue& queue, uint32_t parts, uint32_t views) {
  if (!pages_ready(*this) || !block_textures || !page_table) return;
  // A triangle of one patch: the draw's state, not its size, is what the driver compiles for. The
  // terrain pass draws the patches away from the map's border without the border's walls, with a
  // program of its own: a map larger than the start's shows such patches in its first 3D frame and
  // in the save's picture, where a software rasteriser without its shader cache spent a third of a
  // second compiling it.
  struct Draw {
    uint32_t views;
    PaintPass pass;
    uint32_t parts;
  };
  const Draw all[] = {{kWarmMapViews, PaintPass::Map, parts},
                      {kWarmSceneViews, PaintPass::Terrain, parts},
                      {kWarmSceneViews, PaintPass::Terrain, parts & ~kPartMapEdge},
                      {kWarmSceneViews, PaintPass::Sky, parts},
                      {kWarmSceneViews, PaintPass::Water, parts}};
  std::vector<Draw> draws;
  for (const Draw& d : all) {
    if ((d.views & views) != 0) draws.push_back(d);
  }
  if (draws.empty()) return;
  ViewGpu v = ViewGpu::make(device);
  v.terrain_group = terrain_group(*this, device, v);
  constexpr uint32_t kSide = 4;
  Texture colour = device.create_texture({"warm_up_color", {kSide, kSide, 1}, 1, 1, format, TextureUsage::RenderAttachment});
  Texture depth = device.create_texture(
      {"warm_up_depth", {kSide, kSide, 1}, 1, 1, TextureFormat::Depth24Plus, TextureUsage::RenderAttachment});
  RenderPassDescriptor target;
  target.label = "warm_up";
  target.color_attachments = {{colour.create_view(), LoadOp::Clear, Color{0.0, 0.0, 0.0, 1.0}}};
  target.depth_stencil_attachment = RenderPassDepthAttachment{depth.create_view(), LoadOp::Clear, 1.0f, false};
  CommandEncoder encoder = device.create_command_encoder();
  RenderPass pass = encoder.begin_render_pass(target);
  pass.set_viewport(0.0f, 0.0f, float(kSide), float(kSide));
  pass.set_bind_group(0, v.terrain_group);
  for (const Draw& d : draws) {
    build_program(device, d.pass, d.parts);
    pass.set_pipeline(program(d.pass, d.parts));
    if (d.pass == PaintPass::Map || d.pass == PaintPass::Sky) {
      pass.draw(3);
      continue;
    }
    pass.set_vertex_buffer(0, patch_vertices);
    pass.set_vertex_buffer(1, v.terrain_instances);
    pass.set_index_buffer(patch_indices, IndexFormat::Uint32);
    pass.draw_indexed(3, 1, 0, 0, 0);
  }
  pass.end();
  queue.submit(encoder.finish());
}

// ---- prepare ------------------------------------------------------------------------------------

namespace {

// The frame's part of the grid's page textures once they are in place: the fine set made or
// taken, the page table written and the uploads applied; false when the fine set was refused.
bool prepare_pages(TerrainGpu& t, const Device& device, Queue& queue, Shared& shared, TerrainGpu::FineSet fine) {
  if (!make_fine_pages(t, device, shared, fine)) {
    shared.uploads.clear();
    shared.fine_state = FineState::Unknown;
    return false;
  }
  shared.fine_state = t.fine_made ? FineState::Made : t.making_fine_pages() ? FineState::Making : FineState::StandIn;
  const uint64_t table_bytes = 4 * uint64_t{shared.page_table.size()};
  if ((shared.page_table_generation != t.page_table_generation_seen || t.page_table_masked != !t.fine_made) &&
      t.page_table && !shared.page_table.empty() && table_bytes <= t.page_table.size()) {
    // Without the fine set no page reads a fine slot: the pages that hold one are drawn from the
    // coarse pyramid, as the pages without one are.
    std::vector<uint32_t> masked;
    if (!t.fine_made) {
      masked = shared.page_table;
      for (uint32_t& entry : masked) {
        if (entry != PAGE_UNLOADED) entry = PAGE_ABSENT;
      }
    }
    queue.write_buffer(t.page_table, 0,
                       bytes_of(std::span<const uint32_t>(t.fine_made ? shared.page_table : masked)));
    t.page_table_generation_seen = shared.page_table_generation;
    t.page_table_masked = !t.fine_made;
  }
  apply_uploads(t, queue, shared.uploads);
  return true;
}

}  // namespace


void TerrainGpu::prepare(const Device& device, Queue& queue, Shared& shared, uint32_t view, FineSet fine) {
  std::erase_if(views, [&](const auto& entry) { return !shared.views.contains(entry.first); });
  shared.software_raster = device.adapter_info().device_type == DeviceType::Cpu;

  const bool wait = fine == FineSet::Wait;
  PagesOutcome pages = PagesOutcome::Made;
  if (making_pages() && shared.generation == generation_seen) {
    pages = take_pages(*this, device, shared, wait);
  } else if (shared.generation != generation_seen || !fine_pages[kHeight]) {
    // Without page textures the queued uploads have nowhere to go, and the reset that brings the
    // next attempt marks every page dirty again: they are dropped rather than kept growing.
    if (failed_generation == shared.generation && !fine_pages[kHeight]) {
      pages = PagesOutcome::Refused;
    } else {
      pages = recreate_pages(*this, device, queue, shared, wait);
    }
  }
  shared.pages_making = pages == PagesOutcome::Making;
  if (pages == PagesOutcome::Refused) {
    shared.uploads.clear();
    shared.fine_state = FineState::Unknown;
    return;
  }
  if (pages == PagesOutcome::Making) {
    // The uploads handed over before the drains saw the sets being made wait with them (they are
    // for the new textures), as does the new page table; the views draw with what is in place.
    shared.fine_state = FineState::Unknown;
    if (!pages_ready(*this)) return;
  } else {
    assert(pages_ready(*this) && "page textures present after their creation");
    if (!prepare_pages(*this, device, queue, shared, fine)) return;
  }
  update_thumbnails(*this, device, queue, shared.billboard_atlas);
  update_block_textures(*this, device, queue, shared.block_texture_bytes);
  update_model_mesh(*this, device, queue, shared.placed_mesh, object_meshes, &ViewGpu::ghost_group);
  update_model_instances(device, queue, shared.placed_instances, ghost_instances, object_meshes, "ghost_instances");
  update_model_mesh(*this, device, queue, shared.cover_mesh, cover_meshes, &ViewGpu::cover_group);
  update_model_instances(device, queue, shared.cover_instances, cover_instances, cover_meshes, "cover_instances",
                         true);

  const auto frame = shared.views.find(view);
  if (frame == shared.views.end()) return;
  auto [it, inserted] = views.try_emplace(view);
  if (inserted) it->second = ViewGpu::make(device);
  prepare_view(*this, device, queue, frame->second, it->second);
}

}  // namespace quarrend::render::terrain3d

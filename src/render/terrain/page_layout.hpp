// What the terrain shader reads of the map, as the CPU side writes it and the GPU side stores it:
// the page grid, the six page planes with their texel layouts, the level pyramid split into fine
// slots and the coarse pyramid, the `Upload` record of one texture write, the overlay texel, and
// the 16-byte `Instance` of one drawn terrain patch.
//
// Sections: page grid · planes · level pyramid · upload · overlay texel · patch instance.
//
// Plain constants and records: no state, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/default_init_allocator.hpp"
#include "core/layers/layer_kind.hpp"

namespace quarrend::render::terrain3d {

// ---- page grid ----------------------------------------------------------------------------------

// A page is 1024 × 1024 cells; page (px, pz) starts at cell (px · 1024, pz · 1024), its logical
// index is pz · pages_x + px.
inline constexpr uint64_t kPageShift = 10;
inline constexpr uint64_t kPageSide = uint64_t{1} << kPageShift;

// Pages along one side of `cells` cells: ceil(cells / 1024), at least 1 (an empty map still has
// one page).
constexpr uint64_t pages_along(uint64_t cells) {
  const uint64_t n = (cells + kPageSide - 1) >> kPageShift;
  return n == 0 ? 1 : n;
}

// The page-table entry of a page without a fine slot.
inline constexpr uint32_t PAGE_ABSENT = 0xFFFFFFFFu;
// The entry the shader reads for a page whose coarse levels have not reached the textures since
// they were made: its heights are not known yet, so it is drawn as not loaded, never as terrain.
inline constexpr uint32_t PAGE_UNLOADED = 0xFFFFFFFEu;

// ---- planes -------------------------------------------------------------------------------------

// The plane code of an upload's `texture`; 5 and 6 are unassigned. Adding kCoarsePlane designates
// the same plane in the coarse pyramid (8 … 12 and 15).
enum class PagePlane : uint32_t {
  Heights = 0,    // i16 little-endian, 1/16 block: the shader's height is value × 0.0625
  Surface = 1,    // u8 material index
  TileWater = 2,  // i16 little-endian; -32768 is no local water, -25000 … -15000 dried by a sponge
  Overlay = 3,    // 16 bytes, the overlay texel below
  Fluid = 4,      // u8, 0 water, 1 lava
  Selection = 7,  // u8, 1 in the selection
};
inline constexpr uint32_t kCoarsePlane = 8;

// The five terrain planes in the order every page's uploads carry them, level by level.
inline constexpr std::array<PagePlane, 5> kTerrainPlanes = {PagePlane::Heights, PagePlane::Surface,
                                                            PagePlane::TileWater, PagePlane::Overlay,
                                                            PagePlane::Fluid};

constexpr uint32_t bytes_per_texel(PagePlane plane) {
  switch (plane) {
    case PagePlane::Heights:
    case PagePlane::TileWater:
      return 2;
    case PagePlane::Overlay:
      return 16;
    case PagePlane::Surface:
    case PagePlane::Fluid:
    case PagePlane::Selection:
      return 1;
  }
  return 1;
}

// 2 + 1 + 2 + 16 + 1: bytes of the five terrain planes for one cell.
inline constexpr uint32_t kTerrainBytesPerTexel = 22;

// ---- level pyramid ------------------------------------------------------------------------------

// Level L (0 … 10) has (1024 >> L)² texels per page; texel (i, j) stands for the 2^L × 2^L cells
// from cell (px · 1024 + i · 2^L, pz · 1024 + j · 2^L) and reads the top-left one, clamped to the
// map. Levels 0 … FINE_MIPS − 1 live in the fine arrays (mip L, array layer = slot) of pages that
// own a slot; levels 3 + drop … 10 in the coarse arrays (mip L − 3 − drop, array layer = logical
// page index) for every page, where drop is `COARSE_DROP` (0 … 2).
inline constexpr uint32_t kLevels = 11;
inline constexpr uint32_t FINE_MIPS = 3;
// The first level served by the coarse pyramid (the shader's constant of the same name).
inline constexpr uint32_t COARSE_LOD = 3;
inline constexpr uint32_t kMaxCoarseDrop = 2;

constexpr uint32_t level_side(uint32_t level) { return static_cast<uint32_t>(kPageSide >> level); }
// Mip levels of the coarse arrays: 8, 7 or 6.
constexpr uint32_t coarse_mip_count(uint32_t coarse_drop) { return kLevels - COARSE_LOD - coarse_drop; }
// Texels along a side of the coarse arrays' mip 0: 128, 64 or 32.
constexpr uint32_t coarse_base_side(uint32_t coarse_drop) { return level_side(COARSE_LOD + coarse_drop); }

// Where level L of a page goes: fine (array layer = slot) or coarse (array layer = logical page).
struct LevelTarget {
  bool coarse = false;
  uint32_t mip = 0;  // the mip level within the target array
};
// None when the level is stored nowhere: a fine level of a page without a slot, or a coarse level
// dropped by `coarse_drop`.
constexpr std::optional<LevelTarget> level_target(uint32_t level, bool has_slot, uint32_t coarse_drop) {
  if (level < FINE_MIPS) {
    if (!has_slot) return std::nullopt;
    return LevelTarget{false, level};
  }
  if (level < COARSE_LOD + coarse_drop || level >= kLevels) return std::nullopt;
  return LevelTarget{true, level - COARSE_LOD - coarse_drop};
}

// ---- upload -------------------------------------------------------------------------------------

// One texture write: texel rows of a rectangle, z outer and x inner, tightly packed at the plane's
// bytes per texel, so `data` is exactly width × height × bytes_per_texel. Its bytes are sized
// uninitialized: a whole page's planes are some thirty megabytes, each row written by a worker of
// its own, which then also faults the fresh memory in.
struct Upload {
  core::UninitBytes data;
  uint32_t texture = 0;  // plane code, plus kCoarsePlane for the coarse pyramid
  uint32_t layer = 0;    // fine slot, or logical page index for the coarse pyramid
  uint32_t level = 0;    // mip level within the target array
  uint32_t x = 0, z = 0;  // first texel of the rectangle within the page at that level
  uint32_t width = 0, height = 0;

  friend bool operator==(const Upload&, const Upload&) = default;
};

// ---- overlay texel ------------------------------------------------------------------------------

// Eight little-endian 16-bit half-words. Half-words 0 … 6 are slots, 0 when empty, otherwise
// category (bits 0 … 2) | layer id (bits 3 … 10, 1-based) | alpha quantized to 1 … 15 (bits
// 11 … 14). Half-word 7 holds the biome index in its low byte (texel byte 14), 0 above it.
inline constexpr uint32_t kOverlaySlots = 7;
inline constexpr uint32_t kOverlayBiomeByte = 14;

// The overlay categories by their code, which is also the order slots are filled in.
inline constexpr std::array<core::LayerKind, 6> OVERLAY_CATS = {
    core::LayerKind::GroundCover, core::LayerKind::Object,   core::LayerKind::Resource,
    core::LayerKind::Feature,     core::LayerKind::Combined, core::LayerKind::Annotation};

// Alpha 0 … 255 quantized to 1 … 15: (alpha × 15 + 127) / 255, raised to 1.
constexpr uint16_t overlay_alpha4(uint8_t alpha) {
  const uint32_t a4 = (uint32_t{alpha} * 15 + 127) / 255;
  return static_cast<uint16_t>(a4 == 0 ? 1 : a4);
}
constexpr uint16_t overlay_slot(uint32_t category, uint8_t id, uint8_t alpha) {
  return static_cast<uint16_t>(category | uint32_t{id} << 3 | uint32_t{overlay_alpha4(alpha)} << 11);
}

// ---- patch instance -----------------------------------------------------------------------------

// One terrain patch: the shared 64 × 64-quad grid mesh scaled by `lod_step` and placed at
// `origin`. The per-instance vertex attributes of the terrain pipeline, 16 bytes.
struct Instance {
  float origin[2] = {0.0f, 0.0f};  // cell coordinates (x, z) of the patch's corner
  float lod_step = 1.0f;           // cells per grid quad: the patch side / 64
  uint32_t lod = 0;                // log2(lod_step): the pyramid level the shader reads

  friend bool operator==(const Instance&, const Instance&) = default;
};
static_assert(sizeof(Instance) == 16);

// Quads along a side of the patch mesh.
inline constexpr uint32_t kPatchQuads = 64;

}  // namespace quarrend::render::terrain3d

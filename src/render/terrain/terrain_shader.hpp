// The terrain renderer's shader texts and the CPU form of the terrain program's uniform block.
//
// `Uniforms` is byte for byte the std140 block the shader declares (every member a vec4, an array
// of vec4 or a mat4, so there is no padding): one record per view, uploaded whole. Colours and
// visibility live here so that toggling a layer costs only an upload.
//
// Plain data and pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/math.hpp"

namespace quarrend::render::terrain3d {

using Vec4Table = std::array<math::Vec4, 256>;

struct Uniforms {
  math::Mat4 mvp{};  // world to clip
  math::Vec4 a{};    // width, depth (cells), pages across, page size (cells)
  math::Vec4 b{};    // global water level, skirt drop per patch step, map-pass level, contour step (0: none)
  math::Vec4 c{};    // sun direction, object-layer tint on
  math::Vec4 d{};    // block textures on, map-edge wall bottom, water visible, selection highlight on
  math::Vec4 e{};    // camera position, first-person view
  math::Vec4 f{};    // lava visible, ground-cover tint on, world floor, selection dash phase
  math::Vec4 g{};    // coarse levels dropped; yzw reserved (0)
  Vec4Table palette{};      // per material: rgb, a = visible
  Vec4Table covers{};       // per ground-cover layer (0-based id)
  Vec4Table objects{};      // per object layer
  Vec4Table biomes{};       // per biome index
  Vec4Table resources{};    // per resource layer
  Vec4Table features{};     // per feature layer
  Vec4Table combined{};     // per combined layer
  Vec4Table annotations{};  // per annotation layer
  Vec4Table mat_mix{};      // first texture layer, blocks in the mix, mode (0 white, 1 simplex, 2 layered), scale or cycle
  Vec4Table mat_cum{};      // cumulative weights (modes 0, 1) or thicknesses (mode 2), four blocks at most
  math::Mat4 inv_mvp{};     // clip to world (sky rays)
};
static_assert(sizeof(Uniforms) == 41200);
static_assert(offsetof(Uniforms, palette) == 176 && offsetof(Uniforms, mat_mix) == 32944 &&
              offsetof(Uniforms, inv_mvp) == 41136);

// Billboard thumbnails: elevation rings and azimuth views per ring.
inline constexpr uint32_t BB_RINGS = 4;
inline constexpr uint32_t BB_PER_RING = 10;

// Parts of the terrain program a draw can leave out where they cannot change a pixel: a software
// rasteriser runs both sides of every branch, so a part compiled in costs every pixel even where
// it is off.
enum TerrainPart : uint32_t {
  kPartSelection = 1,   // the selection's tint and outline: a selection is shown
  kPartSubmersion = 2,  // the camera under water or lava: the first-person view
  kPartMapEdge = 4,     // the walls along the map's border: patches that reach it
  kPartOverlay = 8,     // layer and biome colours: one of them is shown
  kPartTextures = 16,   // block textures: switched on
  kPartMixes = 32,      // materials that mix several blocks: one of them exists
};
inline constexpr uint32_t kAllParts = 63;

// The terrain program (module "terrain").
std::string_view terrain_shader();
// The terrain program for a grid whose coarse pages fit one array (`one_coarse_array`), which
// reads only the first coarse array of each plane, or for a larger one; with only `parts` of it
// compiled in.
std::string terrain_shader(bool one_coarse_array, uint32_t parts = kAllParts);
// The billboard template with its ring and per-ring counts filled in (module "billboard").
std::string billboard_shader();
// The block-model program (module "ghost_voxel"; the object preview's too, with its sky pass).
std::string_view block_model_shader();

}  // namespace quarrend::render::terrain3d

// Models and pictures into block volumes for the schematic library. A mesh becomes a hollow shell:
// each triangle is sampled at least twice per voxel along its longest edge and every voxel a
// sample falls into is filled. A picture becomes one-block-thick pixel art, lying flat or standing
// upright. With colours each block is the nearest wool (wool.hpp), else stone.
//
// Sizes: `resolution` counts blocks along the smallest dimension of the model that is not flat,
// or along the smaller side of a picture (which is never enlarged). Each side of the result is at
// most 65,535 blocks; a mesh grid (1 byte a voxel, 16 more with colours, 2 for the result's block
// list) must also fit in the memory the machine has free (core::planes::usable_bytes).
//
// Everything runs on the caller's thread; any number of threads may voxelize at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "core/store/plane_storage.hpp"
#include "io/image/load_image_any.hpp"
#include "io/models/mesh.hpp"

namespace quarrend::io::voxelizer {

// Flat: in the x–z plane, one block high, the picture's top to the north (z = 0). Upright: in the
// z–y plane, one block thick along x, the picture's top at the top.
enum class ImageMode : uint8_t { Flat = 0, Upright = 1 };

// The grid (x, y, z) `voxelize_mesh` makes at this resolution (0 counts as 1); none for a mesh
// without positions or whose extents are all 1e-6 or less. Positions that are not numbers are
// left out of the bounds.
std::optional<std::array<uint32_t, 3>> grid_dims(const models::Mesh& mesh, uint32_t resolution);

// Colours are used when `colors` is set and the mesh has one colour per position. Sample points
// up to 1e-4 voxel past the far side of an axis fall into the last voxel, so faces lying on the
// far sides of the bounding box stay in the shell.
[[nodiscard]] Result<core::Schematic> voxelize_mesh(const models::Mesh& mesh, uint32_t resolution, bool colors);
// The same against given memory figures (none: unknown, no memory limit).
[[nodiscard]] Result<core::Schematic> voxelize_mesh_within(const models::Mesh& mesh, uint32_t resolution, bool colors,
                                                           const std::optional<core::planes::MemFigures>& memory);

// Box-averages the picture down to the output size; an output pixel whose average alpha is at
// least 0.5 becomes a block.
[[nodiscard]] Result<core::Schematic> voxelize_image(const images::LoadedImage& image, uint32_t resolution,
                                                     ImageMode mode, bool colors);

}  // namespace quarrend::io::voxelizer

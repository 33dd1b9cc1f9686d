// The preview scene of one layer definition, by kind: a material on a small hill, a ground cover
// on a grass disc, the veins of a resource layer and the caves of a feature layer over the
// reference layers. Every scene is a pure function of its arguments: all randomness is hashed from
// coordinates and indices, so the same definition always gives the same voxels.
//
// Concurrency: called on the preview pane's thread. feature_scene carves its rows on the TBB pool
// and writes them in row order afterwards, so its result does not depend on the thread count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/layers/materials.hpp"
#include "core/layers/resources.hpp"
#include "core/preview/preview_scene.hpp"
#include "core/store/plane_storage.hpp"

namespace quarrend::core::preview {

// The hashes the builders draw from, exposed for tests.
// (((h ^ (h >> 15)) >> 8) / 2^24 with h = (a ^ (a >> 16)) × 0x7FEB352D: a value in [0, 1).
float mix32(uint32_t a);
// The white-noise value of column (x, z).
float white_noise(uint32_t x, uint32_t z);
// The cover placement value of column (x, z).
float placement_noise(uint32_t x, uint32_t z);
// SplitMix64's first two mixing steps, top 24 bits as a value in [0, 1).
float unit_value(uint64_t k);

// A material over a 48 × 32 × 48 hill, with truncated tops when smoothing adds a block.
PreviewScene material_scene(const Material& material);

// A ground cover on a dirt-and-grass hill, inside a disc of radius 22. `placement` is already
// clamped to [0, 1] by the caller.
PreviewScene cover_scene(const std::vector<BlockMix>& blocks, const Disposition& distribution, int32_t offset,
                         int32_t thickness, float placement);

// The veins of a resource layer over 48 × 48 columns from min_height up to cut_height (clamped
// to (min_height, max_height]). An entry whose flag in `skip` is set is left out; entries past
// the end of `skip` are shown. Callers guarantee min_height < max_height.
PreviewScene resource_scene(const std::vector<ResourceBlock>& entries, const std::vector<bool>& skip,
                            int32_t min_height, int32_t max_height, int32_t cut_height);

// The caves of a feature layer over 256 × 256 columns of the range. The grid takes 128 KiB per
// block of the range; when that does not fit in the usable memory (planes::usable_bytes of the
// figures) the scene keeps its palette, has no voxels, and one log line says why.
PreviewScene feature_scene(const FeatureLayer& layer, const std::vector<bool>& skip, int32_t min_height,
                           int32_t max_height);
PreviewScene feature_scene_with(const FeatureLayer& layer, const std::vector<bool>& skip, int32_t min_height,
                                int32_t max_height, const std::optional<planes::MemFigures>& figures);

}  // namespace quarrend::core::preview

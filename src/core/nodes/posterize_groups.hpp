// The colour grouping of Posterize nodes (`posterize_groups`) and the editor's picture of one such
// node (`PosterizePreview`): both reduce the picture to a bounded thumbnail first, so the grouping
// costs the same whatever the picture's size, and the preview shows exactly the node's groups.
//
// Pure functions on the caller's thread; any number of calls may run at once.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image/image.hpp"
#include "core/posterize/posterize.hpp"

namespace quarrend::core::nodes {

// A Posterize node's picture: every pixel in its group's colour, at most 128 pixels on the longer
// side, with the groups' colours in group order.
struct PosterizePreview {
  image::Rgb8Image image;
  std::vector<posterize::Color> colors;
  friend bool operator==(const PosterizePreview&, const PosterizePreview&) = default;
};

// The side lengths of a reduction of a width × height picture to at most `longest` pixels on its
// longer side, never enlarged, each side at least 1.
std::pair<uint32_t, uint32_t> thumbnail_size(uint32_t width, uint32_t height, float longest);

// At most k colour groups of the picture, largest first: `posterize::kmeans` over the pixels of
// its thumbnail of at most 256 pixels a side (box reduction).
std::vector<posterize::ColorGroup> posterize_groups(const image::Rgb8Image& picture, size_t k, uint64_t seed);

// The preview of a picture grouped into `groups` (those of `posterize_groups`).
PosterizePreview posterize_preview(const image::Rgb8Image& picture, const std::vector<posterize::ColorGroup>& groups);

}  // namespace quarrend::core::nodes

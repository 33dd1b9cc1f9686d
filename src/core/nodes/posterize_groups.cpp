#include "core/nodes/posterize_groups.hpp"

#include <algorithm>
#include <cmath>

#include "core/image/resize_triangle.hpp"
#include "core/numeric.hpp"

namespace quarrend::core::nodes {
namespace {

std::vector<posterize::Color> pixels_of(const image::Rgb8Image& picture) {
  std::vector<posterize::Color> out(picture.pixel_count());
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = {picture.pixels[i * 3], picture.pixels[i * 3 + 1], picture.pixels[i * 3 + 2]};
  }
  return out;
}

constexpr posterize::Color kGrey{128, 128, 128};

}  // namespace

std::pair<uint32_t, uint32_t> thumbnail_size(uint32_t width, uint32_t height, float longest) {
  const float w = static_cast<float>(std::max<uint32_t>(width, 1));
  const float h = static_cast<float>(std::max<uint32_t>(height, 1));
  const float f = std::min(longest / std::max(w, h), 1.0f);
  const uint32_t tw = saturating_cast<uint32_t>(std::trunc(w * f));
  const uint32_t th = saturating_cast<uint32_t>(std::trunc(h * f));
  return {std::max<uint32_t>(tw, 1), std::max<uint32_t>(th, 1)};
}

std::vector<posterize::ColorGroup> posterize_groups(const image::Rgb8Image& picture, size_t k, uint64_t seed) {
  const auto [tw, th] = thumbnail_size(picture.width, picture.height, 256.0f);
  const image::Rgb8Image thumb = image::resize_box(picture, tw, th);
  return posterize::kmeans(pixels_of(thumb), k, seed);
}

PosterizePreview posterize_preview(const image::Rgb8Image& picture, const std::vector<posterize::ColorGroup>& groups) {
  const auto [tw, th] = thumbnail_size(picture.width, picture.height, 128.0f);
  const image::Rgb8Image thumb = image::resize_box(picture, tw, th);
  const std::vector<size_t> index = posterize::assign_pixels(pixels_of(thumb), groups);
  PosterizePreview out;
  out.image = image::Rgb8Image{tw, th, std::vector<uint8_t>(size_t{tw} * th * 3)};
  for (size_t i = 0; i < size_t{tw} * th; ++i) {
    const posterize::Color c = i < index.size() && index[i] < groups.size() ? groups[index[i]].color : kGrey;
    std::copy(c.begin(), c.end(), out.image.pixels.begin() + static_cast<std::ptrdiff_t>(i * 3));
  }
  for (const posterize::ColorGroup& g : groups) out.colors.push_back(g.color);
  return out;
}

}  // namespace quarrend::core::nodes

// The node editor's pictures and results kept by node id between frames: noise, preview, image and
// posterize textures (names in the interface's store), the previewed fields' figures, block icons
// and export ranges. Dropping an entry only costs its recomputation; textures given up are
// released at the start of the next frame, when no draw list refers to them any more.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarrend::app {

// Minimum, maximum and mean of a previewed field.
struct FieldStats {
  float min = 0.0f;
  float max = 0.0f;
  float mean = 0.0f;
};

struct NodeCaches {
  std::map<uint32_t, std::pair<std::string, uint64_t>> noise_previews;  // texture, noise key
  std::map<uint32_t, std::string> preview_textures;
  std::map<uint32_t, FieldStats> field_stats;
  std::map<uint32_t, std::string> posterize_textures;
  std::map<uint32_t, std::vector<std::array<uint8_t, 3>>> posterize_colors;
  std::map<uint32_t, std::pair<std::string, uint64_t>> image_thumbs;  // texture, file fingerprint
  std::map<std::string, std::optional<std::string>> block_icons;     // by block id
  std::map<uint32_t, std::pair<float, float>> export_ranges;
  std::vector<std::string> retired_textures;  // released at the start of the next frame
};

}  // namespace quarrend::app

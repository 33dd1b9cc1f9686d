// The eyedropper's pick list.
#include "app/clipboard/eyedropper_popup.hpp"

#include "core/layers/annotations.hpp"

namespace quarrend::app {

std::optional<size_t> annotation_entry(uint64_t id) {
  if (id < 1 || id > core::ANNOTATION_PALETTE.size()) return std::nullopt;
  return static_cast<size_t>(id - 1);
}

std::vector<EyedropperEntry> eyedropper_entries(const core::TerrainProject& project, int64_t x, int64_t z) {
  (void)project;
  (void)x;
  (void)z;
  return {};
}

}  // namespace quarrend::app

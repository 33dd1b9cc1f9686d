// Dropping deleted nodes' textures (node_textures.hpp).
#include "app/nodes_panel/node_textures.hpp"

namespace quarrend::app::nodes_panel {

namespace {

std::string& texture_of(std::pair<std::string, uint64_t>& entry) { return entry.first; }
std::string& texture_of(std::string& entry) { return entry; }

template <class Map>
void retire_one(Map& map, uint32_t id, std::vector<std::string>& retired) {
  if (auto it = map.find(id); it != map.end()) {
    retired.push_back(std::move(texture_of(it->second)));
    map.erase(it);
  }
}

template <class Map>
void retire_orphans(Map& map, const std::set<uint32_t>& alive, std::vector<std::string>& retired) {
  for (auto it = map.begin(); it != map.end();) {
    if (alive.contains(it->first)) {
      ++it;
    } else {
      retired.push_back(std::move(texture_of(it->second)));
      it = map.erase(it);
    }
  }
}

template <class Map>
void drop_orphans(Map& map, const std::set<uint32_t>& alive) {
  std::erase_if(map, [&](const auto& entry) { return !alive.contains(entry.first); });
}

}  // namespace

void drop_node_textures(NodesUiState& ui, uint32_t id) {
  retire_one(ui.noise_previews, id, ui.retired_textures);
  retire_one(ui.image_thumbs, id, ui.retired_textures);
  retire_one(ui.preview_textures, id, ui.retired_textures);
  retire_one(ui.posterize_textures, id, ui.retired_textures);
  ui.posterize_colors.erase(id);
  ui.export_ranges.erase(id);
}

void drop_orphan_node_textures(NodesUiState& ui, const std::set<uint32_t>& alive) {
  retire_orphans(ui.noise_previews, alive, ui.retired_textures);
  retire_orphans(ui.image_thumbs, alive, ui.retired_textures);
  retire_orphans(ui.preview_textures, alive, ui.retired_textures);
  retire_orphans(ui.posterize_textures, alive, ui.retired_textures);
  drop_orphans(ui.posterize_colors, alive);
  drop_orphans(ui.export_ranges, alive);
}

}  // namespace quarrend::app::nodes_panel

#include "app/panels/nodes_panel/editing/catalogue.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

std::vector<CatalogueEntry> group_of(std::initializer_list<K> kinds) {
  std::vector<CatalogueEntry> out;
  out.reserve(kinds.size());
  for (K k : kinds) {
    core::NodeKind kind = core::new_node_kind(k);
    const std::string_view key = kind.loc_key();
    out.push_back(CatalogueEntry{std::move(kind), key});
  }
  return out;
}

constexpr std::array<std::string_view, kNodeCategoryCount> kTitleKeys = {"nodes.cat_tools", "nodes.cat_zones",
                                                                        "nodes.cat_combine", "nodes.cat_apply"};

}  // namespace

std::array<std::vector<CatalogueEntry>, kNodeCategoryCount> node_groups() {
  return {
      group_of({K::Reroute, K::Portal, K::Preview}),
      group_of({K::Everywhere, K::Selection, K::NearLayer, K::LayerInput, K::ConstraintSet, K::Altitude, K::Slope,
                K::Water, K::Point, K::MaterialZone, K::CoverZone, K::BiomeZone, K::ObjectZone, K::AnnotationZone,
                K::NoiseZone, K::HeightInput, K::NoiseField, K::Constant, K::ConstantColor, K::ImageInput,
                K::ConstantMaterial}),
      group_of({K::Combine, K::Invert, K::Math, K::Curve, K::Warp, K::Erosion, K::Blur, K::SlopeField,
                K::MaskDistance, K::Remap, K::NearestBlockColor, K::Posterize, K::SplitRGB, K::MergeRGB, K::Clamp,
                K::Clip, K::Binarize}),
      group_of({K::ApplyMaterial, K::ApplyCover, K::ApplyBiome, K::ApplyObject, K::ApplyResource, K::ApplyFeature,
                K::ApplyCombined, K::ApplyAnnotation, K::ApplyHeight, K::ApplyWater, K::Remove,
                K::ExportHeightmap, K::Script}),
  };
}

std::array<NodeCategoryRange, kNodeCategoryCount> node_categories() {
  const auto groups = node_groups();
  std::array<NodeCategoryRange, kNodeCategoryCount> out{};
  size_t start = 0;
  for (size_t g = 0; g < kNodeCategoryCount; ++g) {
    out[g] = NodeCategoryRange{start, start + groups[g].size(), kTitleKeys[g]};
    start = out[g].end;
  }
  return out;
}

std::vector<CatalogueEntry> all_node_defaults() {
  auto groups = node_groups();
  std::vector<CatalogueEntry> out;
  for (auto& group : groups) {
    std::stable_sort(group.begin(), group.end(), [](const CatalogueEntry& a, const CatalogueEntry& b) {
      return node_dominant_type(a.kind) < node_dominant_type(b.kind);
    });
    for (CatalogueEntry& e : group) out.push_back(std::move(e));
  }
  return out;
}

size_t node_category(const core::NodeKind& kind) {
  // Built once; a function-local static is initialised exactly once even when threads race.
  static const std::vector<std::pair<size_t, size_t>> table = [] {
    std::vector<std::pair<size_t, size_t>> t;
    const auto groups = node_groups();
    for (size_t g = 0; g < groups.size(); ++g) {
      for (const CatalogueEntry& e : groups[g]) t.emplace_back(e.kind.index(), g);
    }
    return t;
  }();
  for (const auto& [variant, category] : table) {
    if (variant == kind.index()) return category;
  }
  return kFallbackCategory;
}

}  // namespace quarrend::app::nodes_panel

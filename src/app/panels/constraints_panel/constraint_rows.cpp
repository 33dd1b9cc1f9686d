#include "app/panels/constraints_panel/constraint_rows.hpp"

#include <algorithm>

#include "core/layers/annotations.hpp"

namespace quarrend::app::constraints_panel {
namespace {

namespace brush = core::brush;
using core::LayerCat;

// Plane categories index definitions from 0 (256 addressable), stack categories from 1 (255).
template <class Def>
void append_defs(std::vector<LayerChoice>& out, const std::vector<Def>& defs, size_t first_index) {
  const size_t count = std::min(defs.size(), size_t{256} - first_index);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(LayerChoice{defs[i].name, static_cast<uint8_t>(i + first_index), defs[i].color});
  }
}

}  // namespace

std::vector<LayerChoice> layer_choices(const core::TerrainProject& project, LayerCat category,
                                       std::optional<std::string_view> none_label) {
  return layer_choices(&project, category, none_label);
}

std::vector<LayerChoice> layer_choices(const core::TerrainProject* project, LayerCat category,
                                       std::optional<std::string_view> none_label) {
  static const std::vector<core::Material> kNoMaterials;
  static const std::vector<core::BiomeDef> kNoBiomes;
  static const std::vector<core::GroundCover> kNoCovers;
  static const std::vector<core::ObjectLayer> kNoObjects;
  static const std::vector<core::ResourceLayer> kNoResources;
  static const std::vector<core::FeatureLayer> kNoFeatures;
  static const std::vector<core::CombinedLayer> kNoCombined;
  std::vector<LayerChoice> out;
  if (category == LayerCat::Material) {
    append_defs(out, (project ? project->materials : kNoMaterials), 0);
    return out;
  }
  if (category == LayerCat::Biome) {
    append_defs(out, (project ? project->biome_defs : kNoBiomes), 0);
    return out;
  }
  if (none_label) out.push_back(LayerChoice{std::string(*none_label), 0, kNoLayerColor});
  switch (category) {
    case LayerCat::Cover: append_defs(out, (project ? project->ground_covers : kNoCovers), 1); break;
    case LayerCat::Object: append_defs(out, (project ? project->object_layers : kNoObjects), 1); break;
    case LayerCat::Resource: append_defs(out, (project ? project->resource_layers : kNoResources), 1); break;
    case LayerCat::Feature: append_defs(out, (project ? project->feature_layers : kNoFeatures), 1); break;
    case LayerCat::Combined: append_defs(out, (project ? project->combined_layers : kNoCombined), 1); break;
    case LayerCat::Annotation:
      for (size_t i = 0; i < core::ANNOTATION_PALETTE.size(); ++i) {
        const core::AnnotationEntry& a = core::ANNOTATION_PALETTE[i];
        out.push_back(LayerChoice{std::string(a.name), static_cast<uint8_t>(i + 1), a.color});
      }
      break;
    case LayerCat::Material:
    case LayerCat::Biome: break;
  }
  return out;
}

RowKind kind_of(const brush::ConstraintRow& row) {
  struct Kind {
    RowKind operator()(const brush::row::Altitude&) const { return RowKind::Altitude; }
    RowKind operator()(const brush::row::Slope&) const { return RowKind::Slope; }
    RowKind operator()(const brush::row::Layer&) const { return RowKind::Layer; }
    RowKind operator()(const brush::row::Water&) const { return RowKind::Water; }
    RowKind operator()(const brush::row::Selection&) const { return RowKind::Selection; }
    RowKind operator()(const brush::row::Near&) const { return RowKind::Near; }
  };
  return std::visit(Kind{}, row);
}

Strings Strings::from(const core::localization::Locale& locale) {
  auto get = [&](std::string_view key) { return locale.get(key).str(); };
  Strings s;
  s.combine = get("constraints.combine");
  s.logic_all = get("constraints.logic_all");
  s.logic_any = get("constraints.logic_any");
  s.empty = get("constraints.empty");
  s.category = get("constraints.category");
  s.layer_label = get("constraints.layer_label");
  s.only_on = get("constraints.only_on");
  s.except_on = get("constraints.except_on");
  s.yes = get("constraints.yes");
  s.no = get("constraints.no");
  s.min = get("constraints.min");
  s.max = get("constraints.max");
  s.distance = get("constraints.distance");
  s.within = get("constraints.within");
  s.beyond = get("constraints.beyond");
  s.exclude_target = get("constraints.exclude_target");
  s.needs_selection = get("status.copy_needs_selection");
  s.set_none = get("constraints.set_none");
  s.set_name = get("constraints.set_name");
  s.new_set = get("constraints.new_set");
  s.save_set = get("constraints.save_set");
  s.save = get("constraints.save");
  s.cancel = get("dialog.cancel");
  s.reload = get("constraints.reload");
  s.open_folder = get("constraints.open_folder");
  constexpr std::array<std::string_view, 6> kKindKeys = {"constraints.layer", "constraints.altitude",
                                                         "constraints.slope", "constraints.water",
                                                         "constraints.selection", "constraints.near"};
  for (size_t i = 0; i < kKindKeys.size(); ++i) s.kinds[i] = get(kKindKeys[i]);
  for (LayerCat c : core::kLayerCats) s.categories[core::index_of(c)] = get(core::label_key(c));
  return s;
}

FrameValues FrameValues::build(const core::TerrainProject* project, const Strings& strings,
                               std::string_view none_label) {
  FrameValues v;
  for (LayerCat c : core::kLayerCats) {
    v.choices_by_category[core::index_of(c)] = layer_choices(project, c, none_label);
    const std::string prefix = strings.category_label(c) + " \u2014 ";
    for (LayerChoice& e : layer_choices(project, c, std::nullopt)) {
      v.near_choices.push_back(NearChoice{core::LayerRef{c, e.index}, prefix + e.label});
    }
  }
  return v;
}

brush::ConstraintRow new_row(RowKind kind, const FrameValues& values) {
  switch (kind) {
    case RowKind::Layer:
      for (LayerCat c : core::kLayerCats) {
        const std::vector<LayerChoice>& list = values.choices_by_category[core::index_of(c)];
        if (!list.empty()) return brush::row::Layer{core::LayerRef{c, list.front().index}, false};
      }
      return brush::row::Layer{};
    case RowKind::Altitude: return brush::row::Altitude{0, 128};
    case RowKind::Slope: return brush::row::Slope{0.0f, 90.0f};
    case RowKind::Water: return brush::row::Water{false};
    case RowKind::Selection: return brush::row::Selection{false};
    case RowKind::Near: {
      const core::LayerRef target = values.near_choices.empty() ? core::LayerRef{} : values.near_choices.front().target;
      return brush::row::Near{target, 4, false, false};
    }
  }
  return brush::row::Water{};
}

void keep_bounds_ordered(brush::ConstraintRow& row) {
  if (auto* a = std::get_if<brush::row::Altitude>(&row)) a->max = std::max(a->max, a->min);
  if (auto* s = std::get_if<brush::row::Slope>(&row)) s->max = std::max(s->max, s->min);
}

void switch_category(brush::row::Layer& row, LayerCat category, const FrameValues& values) {
  if (row.target.cat == category) return;
  const std::vector<LayerChoice>& list = values.choices_by_category[core::index_of(category)];
  row.target = core::LayerRef{category, list.empty() ? uint8_t{0} : list.front().index};
}

void step_distance(brush::row::Near& row, int step) {
  row.dist = static_cast<uint8_t>(std::clamp(int{row.dist} + step, 0, 255));
}

const LayerChoice* current_choice(const std::vector<LayerChoice>& choices, uint8_t index) {
  for (const LayerChoice& c : choices) {
    if (c.index == index) return &c;
  }
  return nullptr;
}

}  // namespace quarrend::app::constraints_panel

// The lookup functions of the map API: layer numbers by exact name, list lengths, and the
// material nearest to a colour (among the project's materials, or among the blocks of the run's
// block colour table, turned into a material).
#include <string>
#include <string_view>

#include "core/layers/annotations.hpp"
#include "core/node_eval/apply.hpp"
#include "scripting/api/fns.hpp"

namespace quarrend::scripting::api {

namespace {

// Position of the first entry named exactly `name`, or -1.
template <class List>
INT position_of(const List& list, std::string_view name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name) return static_cast<INT>(i);
  }
  return -1;
}

// The 1-based id of a layer of kind `code` (a LayerKind value) named `name`, or -1.
INT layer_id(const core::TerrainProject& p, INT code, std::string_view name) {
  INT i = -1;
  switch (code) {
    case 0: i = position_of(p.ground_covers, name); break;
    case 1: i = position_of(p.object_layers, name); break;
    case 2: i = position_of(p.resource_layers, name); break;
    case 3: i = position_of(p.feature_layers, name); break;
    case 4: i = position_of(p.combined_layers, name); break;
    case 5: i = position_of(core::ANNOTATION_PALETTE, name); break;
    default: break;
  }
  return i < 0 ? -1 : i + 1;
}

INT layer_count(const core::TerrainProject& p, INT code) {
  switch (code) {
    case 0: return static_cast<INT>(p.ground_covers.size());
    case 1: return static_cast<INT>(p.object_layers.size());
    case 2: return static_cast<INT>(p.resource_layers.size());
    case 3: return static_cast<INT>(p.feature_layers.size());
    case 4: return static_cast<INT>(p.combined_layers.size());
    case 5: return static_cast<INT>(core::ANNOTATION_PALETTE.size());
    default: return 0;
  }
}

double distance2(const core::color::Lab& a, const core::color::Lab& b) {
  return (a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b);
}

core::color::Lab target_lab(INT r, INT g, INT b) {
  return core::color::srgb_to_lab(static_cast<uint8_t>(clamp_int(r, 0, 255)), static_cast<uint8_t>(clamp_int(g, 0, 255)),
                                  static_cast<uint8_t>(clamp_int(b, 0, 255)));
}

INT nearest_material(const MapHandle& m, INT r, INT g, INT b) {
  const core::color::Lab target = target_lab(r, g, b);
  ProjectLock lock(*m.project);
  const auto& materials = m.project->project.materials;
  INT best = -1;
  double best_d = 0.0;
  for (size_t i = 0; i < materials.size(); ++i) {
    const double d = distance2(material_lab(materials[i], m.block_colors.get()), target);
    if (best < 0 || d < best_d) {
      best = static_cast<INT>(i);
      best_d = d;
    }
  }
  return best;
}

INT nearest_block_material(const MapHandle& m, INT r, INT g, INT b) {
  if (!m.block_colors || m.block_colors->empty()) return -1;
  const core::color::Lab target = target_lab(r, g, b);
  const core::BlockColor* best = nullptr;
  double best_d = 0.0;
  for (const core::BlockColor& c : *m.block_colors) {
    const double d = distance2({c.lab[0], c.lab[1], c.lab[2]}, target);
    if (!best || d < best_d) {
      best = &c;
      best_d = d;
    }
  }
  const core::color::Srgb rgb = core::color::lab_to_srgb({best->lab[0], best->lab[1], best->lab[2]});
  ProjectLock lock(*m.project);
  const auto index = core::resolve_material(m.project->project, core::MaterialValue{core::MaterialBlock{best->name, rgb}});
  return index ? static_cast<INT>(*index) : -1;
}

}  // namespace

core::color::Lab material_lab(const core::Material& material, const std::vector<core::BlockColor>* table) {
  if (table && !material.blocks.empty()) {
    double l = 0.0, a = 0.0, b = 0.0, total = 0.0;
    for (const core::BlockMix& mix : material.blocks) {
      for (const core::BlockColor& c : *table) {
        if (c.name != mix.block) continue;
        // A NaN weight fails the test and counts as 0.
        const double w = mix.weight > 0.0f ? static_cast<double>(mix.weight) : 0.0;
        l += w * c.lab[0];
        a += w * c.lab[1];
        b += w * c.lab[2];
        total += w;
        break;
      }
    }
    if (total > 0.0) return {l / total, a / total, b / total};
  }
  return core::color::srgb_to_lab(material.color);
}

void register_lookup_fns(rhai::Engine& engine) {
  add_fn(engine, "material_index", [](const MapHandle& m, const std::string& name) {
    ProjectLock lock(*m.project);
    return position_of(m.project->project.materials, name);
  });
  add_fn(engine, "cover_index", [](const MapHandle& m, const std::string& name) {
    ProjectLock lock(*m.project);
    return layer_id(m.project->project, 0, name);
  });
  add_fn(engine, "biome_index", [](const MapHandle& m, const std::string& name) {
    ProjectLock lock(*m.project);
    return position_of(m.project->project.biome_defs, name);
  });
  add_fn(engine, "object_index", [](const MapHandle& m, const std::string& name) {
    ProjectLock lock(*m.project);
    return layer_id(m.project->project, 1, name);
  });
  const char* index_names[] = {"resource_index", "feature_index", "combined_index", "annotation_index"};
  const char* count_names[] = {"resource_count", "feature_count", "combined_count", "annotation_count"};
  for (INT code = 2; code <= 5; ++code) {
    add_fn(engine, index_names[code - 2], [code](const MapHandle& m, const std::string& name) {
      ProjectLock lock(*m.project);
      return layer_id(m.project->project, code, name);
    });
    add_fn(engine, count_names[code - 2], [code](const MapHandle& m) {
      ProjectLock lock(*m.project);
      return layer_count(m.project->project, code);
    });
  }
  add_fn(engine, "material_count", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return static_cast<INT>(m.project->project.materials.size());
  });
  add_fn(engine, "cover_count", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return layer_count(m.project->project, 0);
  });
  add_fn(engine, "biome_count", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return static_cast<INT>(m.project->project.biome_defs.size());
  });
  add_fn(engine, "object_count", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return layer_count(m.project->project, 1);
  });
  add_fn(engine, "nearest_material", nearest_material);
  add_fn(engine, "nearest_block_material", nearest_block_material);
}

}  // namespace quarrend::scripting::api

/*
 * Assembles the export record in one run over the project and the export steps. Materials, ground
 * covers, fluids, objects, ores, caves and the optional passes all intern their blocks into one
 * shared palette, and the tables keep the ids they get back. The record takes the palette's index
 * and names only after the last block is in. The first failure ends the run and no record is
 * returned.
 */
#include "core/worldgen/world_config.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/layers/vanilla.hpp"
#include "core/objects/project_scatter.hpp"
#include "core/project/terrain_project.hpp"
#include "core/schematic/schematic.hpp"
#include "core/worldgen/block_names.hpp"
#include "core/worldgen/height_range.hpp"
#include "core/worldgen/mob_support.hpp"
#include "core/worldgen/vegetation_names.hpp"

namespace quarrend::core::worldgen {
namespace {

// The order matters: `run` marks positions 4 and up, deepslate and tuff, as hosts for the
// deepslate variant of an ore.
constexpr std::array<std::string_view, 6> kOreHosts = {"minecraft:stone",   "minecraft:andesite", "minecraft:diorite",
                                                       "minecraft:granite", "minecraft:deepslate", "minecraft:tuff"};
constexpr std::array<std::string_view, 6> kLichenFaces = {"down", "up", "north", "south", "west", "east"};

// Adds both the normal and the deepslate block of each entry and skips names already in the list,
// so layers sharing a block ask for it once and the first mention sets the order.
void add_resource_names(std::vector<std::string>& names, const core::ResourceLayer& layer) {
  for (const core::ResourceBlock& b : layer.blocks) {
    for (const std::string* n : {&b.block, &b.deepslate_block}) {
      if (std::find(names.begin(), names.end(), *n) == names.end()) names.push_back(*n);
    }
  }
}

// Lives for one call and borrows the project and the steps; the record gets its own copy of the
// steps.
class Build {
 public:
  Build(const core::TerrainProject& project, const core::ExportSteps& steps, TargetVersion target)
      : project_(project),
        steps_(steps),
        target_(target),
        palette_([target](std::string_view name) { return name_for_target(name, target); }) {}

  Result<WorldConfig> run(std::span<const ScatteredObject> scattered) {
    WorldConfig c;
    for (const core::Material& m : project_.materials) {
      QRN_TRY(auto table, build_material_mix(palette_, m).context("material \"" + m.name + "\""));
      c.material_mixes.push_back(std::move(table));
      c.material_distributions.push_back(m.distribution);
      c.material_bands.push_back(band_table(m.blocks));
    }
    // A separate loop, so the mixes of all materials reach the palette before the first smooth
    // block. Merging the two would change the order in which names are interned.
    for (const core::Material& m : project_.materials) {
      QRN_TRY(auto stacks, build_material_smooth(palette_, c.waterlogged, m).context("material \"" + m.name + "\""));
      c.material_smooth.push_back(std::move(stacks));
    }
    for (const core::GroundCover& g : project_.ground_covers) {
      QRN_TRY(auto table, build_cover_mix(palette_, c.waterlogged, g).context("ground cover \"" + g.name + "\""));
      c.cover_mixes.push_back(std::move(table));
      c.cover_distributions.push_back(g.distribution);
      c.cover_bands.push_back(band_table(g.blocks));
    }
    QRN_TRY(c.water, palette_.intern("minecraft:water"));

    QRN_TRY(ObjectPlacements objects, build_object_placements(project_, scattered, palette_, c.waterlogged));
    c.schematics = std::move(objects.schematics);
    c.placements = std::move(objects.placements);
    c.chunk_placements = std::move(objects.chunk_placements);

    // Depends on what was requested: ore hosts are interned even when no project layer bears a
    // requested name.
    const bool resources = steps_.vanilla_ores || !steps_.resource_layers.empty();
    std::vector<std::string> resource_names;
    if (steps_.vanilla_ores) {
      add_resource_names(resource_names, core::vanilla::vanilla_ore_layer());
      add_resource_names(resource_names, core::vanilla::vanilla_geo_layer());
    }
    // Layers are chosen by name but visited in project order, so the order of the request has no
    // influence.
    for (const core::ResourceLayer& layer : project_.resource_layers) {
      const auto& wanted = steps_.resource_layers;
      if (std::find(wanted.begin(), wanted.end(), layer.name) != wanted.end()) add_resource_names(resource_names, layer);
    }
    for (const std::string& n : resource_names) QRN_CHECK(intern_builtin(n));
    if (resources) {
      for (size_t i = 0; i < kOreHosts.size(); ++i) {
        QRN_TRY(const uint16_t id, palette_.intern(kOreHosts[i]));
        c.ore_hosts[id] = i >= 4;
      }
    }

    // Feature layers need the cave blocks too, even with vanilla caves off.
    if (steps_.vanilla_caves || !steps_.feature_layers.empty()) {
      QRN_CHECK(palette_.intern("minecraft:lava"));
      for (std::string_view face : kLichenFaces) {
        QRN_TRY(const uint16_t id, palette_.intern("minecraft:glow_lichen[" + std::string(face) + "=true]"));
        c.cave_decorations.push_back(id);
      }
    }
    // Runs for every export, so the lava id is set without caves as well.
    QRN_TRY(c.lava, palette_.intern("minecraft:lava"));

    if (steps_.cactus) QRN_CHECK(intern_all(cactus_palette_names()));
    if (steps_.grass_patches) QRN_CHECK(intern_all(grass_patch_palette_names()));
    if (steps_.flowers) QRN_CHECK(intern_all(flower_palette_names()));
    if (steps_.sugar_cane) QRN_CHECK(intern_all(sugar_cane_palette_names()));
    if (steps_.animals) QRN_CHECK(intern_all(mob_support_palette_names()));

    // Has to follow the last intern call, since the index is taken here. The fixed covers are then
    // filled in from this index and the cover mixes built earlier.
    c.palette_index = palette_.index();
    fill_fixed_covers(c.palette_index, project_.ground_covers, c.cover_mixes);
    c.palette = palette_.names();
    c.steps = steps_;
    c.target = target_;
    c.width = project_.width;
    c.depth = project_.depth;
    const WorldRange range = clamp_height_range(project_.min_height, project_.max_height);
    c.min_y = std::clamp<int32_t>(project_.min_height, range.bottom, range.max_y());
    // Using `min_y` as the lower bound keeps the pair in order even if the project's heights are
    // reversed: in a world range holding both, a minimum of 70 and a maximum of 60 give 70 and 70.
    c.max_y = std::clamp<int32_t>(project_.max_height, c.min_y, range.max_y());
    return c;
  }

 private:
  // A name the exporter places by itself. A block the target does not have yet is left out, so
  // that the pass looking for it finds nothing rather than placing air.
  Status intern_builtin(std::string_view name) {
    // Skips a name only when the target turns a real block into air; a name that already means air
    // goes on to the palette.
    if (!core::schematic::is_air_name(name) && core::schematic::is_air_name(name_for_target(name, target_))) {
      return ok();
    }
    QRN_CHECK(palette_.intern(name));
    return ok();
  }

  Status intern_all(const std::vector<std::string>& names) {
    for (const std::string& n : names) QRN_CHECK(intern_builtin(n));
    return ok();
  }

  const core::TerrainProject& project_;
  const core::ExportSteps& steps_;
  TargetVersion target_;
  Palette palette_;
};

}  // namespace

Result<WorldConfig> WorldConfig::from_project_steps(const core::TerrainProject& project, const core::ExportSteps& steps,
                                                    TargetVersion target, std::span<const ScatteredObject> scattered) {
  return Build(project, steps, target).run(scattered);
}

Result<WorldConfig> WorldConfig::from_project_steps(const core::TerrainProject& project, const core::ExportSteps& steps,
                                                    TargetVersion target) {
  // Scatters over the stack of the Object layer kind, then hands the samples to the other
  // overload.
  const core::objects::ScatterResult scatter = core::objects::object_samples_with_slots(
      project, project.stacks[core::index_of(core::LayerKind::Object)]);
  std::vector<ScatteredObject> scattered;
  scattered.reserve(scatter.samples.size());
  for (const core::objects::ObjectSample& s : scatter.samples) {
    // Filled by position, so the order must follow the fields of ScatteredObject. Swapping x with
    // z, or layer, turns and trunk among themselves, would still compile.
    scattered.push_back({s.entry, s.x, s.z, s.layer_id, s.rotation, s.trunk});
  }
  return from_project_steps(project, steps, target, scattered);
}

}  // namespace quarrend::core::worldgen

// The eyedropper's pick list.
#include "app/map_tools/eyedropper/eyedropper_popup.hpp"

#include "core/layers/annotations.hpp"

namespace quarrend::app {
namespace {

// One row per stored layer of `kind` at the cell whose definition exists (ids are 1-based).
template <class Defs>
void add_stack(std::vector<EyedropperEntry>& out, const core::TerrainProject& project, core::LayerKind kind,
               const Defs& defs, uint32_t cell) {
  for (const core::LayerInst& inst : project.stack_at(kind, cell)) {
    if (inst.id < 1 || inst.id > defs.size()) continue;
    const auto& def = defs[inst.id - 1];
    out.push_back(EyedropperEntry{def.name, active::Stack{kind, inst.id}, def.color});
  }
}

}  // namespace

std::optional<size_t> annotation_entry(uint64_t id) {
  if (id < 1 || id > core::ANNOTATION_PALETTE.size()) return std::nullopt;
  return static_cast<size_t>(id - 1);
}

std::vector<EyedropperEntry> eyedropper_entries(const core::TerrainProject& project, int64_t x, int64_t z) {
  std::vector<EyedropperEntry> out;
  if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= project.width || static_cast<uint64_t>(z) >= project.depth) return out;
  const uint64_t idx = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * project.width;
  const uint32_t cell = static_cast<uint32_t>(idx);  // stack grids index cells with 32 bits
  using core::LayerKind;
  const uint8_t surface = project.surface_at(idx);
  if (surface < project.materials.size()) {
    const core::Material& m = project.materials[surface];
    out.push_back(EyedropperEntry{m.name, active::Material{surface}, m.color});
  }
  add_stack(out, project, LayerKind::GroundCover, project.ground_covers, cell);
  const uint8_t biome = project.biome_at(idx);
  if (biome < project.biome_defs.size()) {
    const core::BiomeDef& b = project.biome_defs[biome];
    out.push_back(EyedropperEntry{b.name, active::Biome{biome}, b.color});
  }
  add_stack(out, project, LayerKind::Object, project.object_layers, cell);
  add_stack(out, project, LayerKind::Resource, project.resource_layers, cell);
  add_stack(out, project, LayerKind::Feature, project.feature_layers, cell);
  add_stack(out, project, LayerKind::Combined, project.combined_layers, cell);
  for (const core::LayerInst& inst : project.stack_at(LayerKind::Annotation, cell)) {
    const std::optional<size_t> entry = annotation_entry(inst.id);
    if (!entry) continue;
    const core::AnnotationEntry& a = core::ANNOTATION_PALETTE[*entry];
    out.push_back(EyedropperEntry{std::string(a.name), active::Stack{LayerKind::Annotation, inst.id}, a.color});
  }
  return out;
}

}  // namespace quarrend::app

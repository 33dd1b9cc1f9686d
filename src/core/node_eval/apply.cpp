// Writing a node graph into a project: material resolution, the Remove cell operation, the sink
// writer's entry (the writer itself is sink_writer.cpp) and the two bake entry points with their
// memory check and lost-write count.
//
// Sections: 1. materials · 2. remove · 3. the sink writer · 4. memory · 5. the bake
#include "core/node_eval/apply.hpp"

#include <algorithm>

#include "core/erosion/erosion.hpp"
#include "core/layers/materials.hpp"
#include "core/node_eval/eval_memo.hpp"
#include "core/node_eval/sink_writer.hpp"
#include "core/node_eval/source.hpp"
#include "core/numeric.hpp"
#include "core/store/plane_storage.hpp"
#include "core/text/case.hpp"

namespace quarrend::core {
namespace {

using K = NodeKindIndex;

uint64_t sat_mul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

// ---- 1. materials ----------------------------------------------------------------------------------

std::string block_display_name(std::string_view block_id) {
  const size_t colon = block_id.rfind(':');
  std::string_view rest = colon == std::string_view::npos ? block_id : block_id.substr(colon + 1);
  std::string out;
  while (!rest.empty()) {
    const size_t cut = rest.find('_');
    const std::string_view word = rest.substr(0, cut);
    if (!word.empty()) {
      if (!out.empty()) out += ' ';
      out += upper_first_unicode(word);
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

std::optional<uint8_t> resolve_material(TerrainProject& project, const MaterialValue& value) {
  if (const auto* index = std::get_if<MaterialIndex>(&value.form)) return index->index;
  const auto& block = std::get<MaterialBlock>(value.form);
  for (size_t i = 0; i < project.materials.size() && i < 256; ++i) {
    const auto& mix = project.materials[i].blocks;
    if (mix.size() == 1 && mix[0].block == block.id && mix[0].properties.empty()) return static_cast<uint8_t>(i);
  }
  if (project.materials.size() > 255) return std::nullopt;
  project.materials.push_back(Material::solid(block_display_name(block.id), block.color, block.id));
  return static_cast<uint8_t>(project.materials.size() - 1);
}

// ---- 2. remove -------------------------------------------------------------------------------------

bool remove_at(TerrainProject& project, uint64_t cell, std::span<const LayerCat> categories,
               std::optional<uint8_t> layer) {
  bool removed = false;
  for (const LayerCat cat : categories) {
    if (cat == LayerCat::Material || cat == LayerCat::Biome) {
      const bool material = cat == LayerCat::Material;
      const uint8_t v = material ? project.surface_at(cell) : project.biome_at(cell);
      if (v == 0 || (layer && v != *layer)) continue;
      material ? project.set_surface_at(cell, 0) : project.set_biome_at(cell, 0);
      removed = true;
      continue;
    }
    StackGrid& grid = project.stack_grid_mut(*stack_kind(cat));
    const uint32_t c = static_cast<uint32_t>(cell);
    const StackSpan stack = grid.get(c);
    if (!layer) {
      if (stack.empty()) continue;
      grid.insert(c, LayerStack{});
      removed = true;
      continue;
    }
    if (std::any_of(stack.begin(), stack.end(), [&](const auto& inst) { return inst.id == *layer; })) removed = true;
    grid.remove_layer(c, *layer);
  }
  return removed;
}

// ---- 3. the sink writer ----------------------------------------------------------------------------

namespace {

BakeOutcome apply_eval(const GraphEval& eval, TerrainProject& project, ProgressPair* progress, bool eval_faulted) {
  return sink_writer::write(eval, project, progress, eval_faulted, resolve_material);
}

}  // namespace

BakeOutcome NodeGraph::apply_eval_with_progress(const GraphEval& eval, TerrainProject& project, ProgressPair* progress) {
  return apply_eval(eval, project, progress, false);
}

// ---- 4. memory -------------------------------------------------------------------------------------

uint64_t bake_bytes(const NodeGraph& graph, const TerrainProject& project) {
  const uint64_t n = project.width * project.depth;
  auto bytes_per_cell = [](PortType t) -> uint64_t {
    switch (t) {
      case PortType::Mask: return 1;
      case PortType::Scalar: return 4;
      case PortType::Image: return 3;
      default: return 0;
    }
  };
  // Terrain heights sampled for ApplyHeight and the running height result.
  uint64_t total = sat_mul(n, 8);
  for (const Node& node : graph.nodes) {
    const uint32_t outputs = std::max<uint32_t>(node.kind.output_count(), 1);
    for (uint32_t p = 0; p < outputs && p < 256; ++p) {
      total = sat_add(total, sat_mul(n, bytes_per_cell(node.kind.output_type(static_cast<uint8_t>(p)))));
    }
    if (const auto* e = node.kind.get<kinds::Erosion>()) {
      erosion::ErosionParams params{e->strength, e->smoothing, e->concavity, e->deposition,
                                    static_cast<float>(project.water_level), 1.0f};
      total = sat_add(total, erosion::peak_bytes(project.width, project.depth, params));
    }
  }
  return total;
}

// ---- 5. the bake -----------------------------------------------------------------------------------

namespace {

// total = max(S, 1) + 1 + T: every output of every node, the writer's final step, and one step
// per sink record.
void size_progress(const NodeGraph& g, ProgressPair* progress) {
  if (progress == nullptr) return;
  progress->first.store(0, std::memory_order_relaxed);
  uint64_t outputs = 0, sinks = 0;
  for (const Node& n : g.nodes) {
    outputs += std::max<uint32_t>(n.kind.output_count(), 1);
    const K k = n.kind.kind();
    if ((k >= K::ApplyMaterial && k <= K::ApplyWater) || k == K::ExportHeightmap || k == K::Remove) ++sinks;
  }
  progress->second.store(std::max<uint64_t>(outputs, 1) + 1 + sinks, std::memory_order_relaxed);
}

void finish_progress(ProgressPair* progress) {
  if (progress != nullptr) progress->first.store(progress->second.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::string mib(uint64_t bytes) { return std::to_string((bytes + 1048575) / 1048576) + " MiB"; }

}  // namespace

Status check_bake_memory(const NodeGraph& g, const TerrainProject& project,
                         const std::optional<planes::MemFigures>& figures) {
  if (!figures) return {};
  const uint64_t need = bake_bytes(g, project);
  if (need <= planes::usable_bytes(figures)) return {};
  return Error(ErrorKind::OutOfMemory, "not enough memory to bake the node graph: it needs " + mib(need) + ", " +
                                           mib(figures->available) + " are available");
}

namespace {

Result<BakeOutcome> apply_counting_reads(const GraphEval& eval, TerrainProject& project, ProgressPair* progress,
                                         uint64_t faults_before) {
  // Reads of unreadable tiles while evaluating fed stand-in values into the written cells too.
  BakeOutcome out = apply_eval(eval, project, progress, project.paging_faults() != faults_before);
  finish_progress(progress);
  return out;
}

}  // namespace

Result<BakeOutcome> NodeGraph::bake_with_progress(TerrainProject& project, ProgressPair* progress,
                                                  const std::optional<planes::MemFigures>& figures) const {
  if (Status ok = check_bake_memory(*this, project, figures); !ok) return ok.error();
  size_progress(*this, progress);
  const uint64_t faults = project.paging_faults();
  EvalParams params;
  params.step = 1;
  params.progress = progress;
  params.bands_at_write = true;
  std::optional<GraphEval> eval = eval_all_with(project, params);
  if (!eval) return Error::other("sans annulation");
  return apply_counting_reads(*eval, project, progress, faults);
}

Result<BakeOutcome> NodeGraph::bake_with_progress(TerrainProject& project, ProgressPair* progress) const {
  return bake_with_progress(project, progress, planes::ram_status());
}

Result<BakeOutcome> NodeGraph::bake_sinks_with_progress(const std::vector<uint32_t>& sink_ids, TerrainProject& project,
                                                        ProgressPair* progress,
                                                        const std::optional<planes::MemFigures>& figures) const {
  if (Status ok = check_bake_memory(*this, project, figures); !ok) return ok.error();
  size_progress(*this, progress);
  const uint64_t faults = project.paging_faults();
  EvalMemo memo;
  memo.progress = progress;
  memo.bands_at_write = true;
  std::optional<std::vector<EvalSink>> sinks = eval_sinks_memo(project, 1, memo, nullptr, &sink_ids);
  HeightResult height = eval_height_memo(project, 1, memo, nullptr, &sink_ids);
  if (!sinks || height.cancelled) return Error::other("sans annulation");
  GraphEval eval;
  eval.sinks = std::move(*sinks);
  eval.height = std::move(height.height);
  eval.height_folds = std::move(height.folds);
  eval.step = 1;
  return apply_counting_reads(eval, project, progress, faults);
}

Result<BakeOutcome> NodeGraph::bake_sinks_with_progress(const std::vector<uint32_t>& sink_ids, TerrainProject& project,
                                                        ProgressPair* progress) const {
  return bake_sinks_with_progress(sink_ids, project, progress, planes::ram_status());
}

}  // namespace quarrend::core

// The sink writer: the records and the folded heights of one evaluation written into a project,
// piece by piece. Internal to src/core/node_eval (the entry points are NodeGraph's, apply.cpp).
//
// The map is cut into pieces 512 cells wide that line up with the paged store's tiles and with the
// stack grids' blocks: a whole tile each on paged planes, 64 rows each on dense ones. Each piece is
// one task on the shared TBB pool: it takes its tile once (paged) and applies every sink to its cells in the writer's order (Remove sinks first, then the
// others in graph order, then the heights), so every cell sees the same sequence of changes as a
// sink-by-sink walk over the whole map would give it, and the result never depends on the thread
// count or on which piece runs first.
//
// Concurrency: needs the project alone (its caller's thread); the pieces run on worker threads,
// each touching only its own tile, its own plane cells and its own stack blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/node_eval/graph_eval.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::sink_writer {

// A material value as a project material index, or none when the list has no room for it.
using MaterialResolver = std::function<std::optional<uint8_t>(TerrainProject&, const MaterialValue&)>;

// Writes `eval` into the project and counts progress (one step per sink record, one at the end).
// `eval_faulted`: the evaluation met an unreadable tile, so every cell of such a tile counts as
// lost, not only those a sink wrote. `resolve` turns each ApplyMaterial value into an index, in
// sink order, before any cell is written.
BakeOutcome write(const GraphEval& eval, TerrainProject& project, ProgressPair* progress, bool eval_faulted,
                  const MaterialResolver& resolve);

}  // namespace quarrend::core::sink_writer

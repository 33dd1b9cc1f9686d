// What a Minecraft world export reads, prepared in one place for the window and the command
// line: the project as the world shows it (the node graph baked in when one is applied, combined
// layers folded into their components) and the world configuration built from it and the steps.
//
// Any thread; the shared project is only read.
#pragma once

#include <memory>

#include "core/layers/combined.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/worldgen/target_version.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::io {

struct WorldInput {
  std::shared_ptr<const core::TerrainProject> project;
  core::worldgen::WorldConfig config;
};

// The caller's own project, baked and folded in place. A bake that cannot fit in memory, or that
// lost cell writes to unreadable tiles, is an error: the world would not show what the graph
// makes. `graph` may be null (nothing applied).
[[nodiscard]] Result<WorldInput> prepare_world_export(core::TerrainProject project, const core::NodeGraph* graph,
                                                      const core::ExportSteps& steps,
                                                      core::worldgen::TargetVersion target);
// A shared project: used as it is when nothing changes it, else copied first (the copy then
// prepared as above), so the interface's project is never changed under it.
[[nodiscard]] Result<WorldInput> prepare_world_export(std::shared_ptr<const core::TerrainProject> project,
                                                      const core::NodeGraph* graph, const core::ExportSteps& steps,
                                                      core::worldgen::TargetVersion target);

}  // namespace quarrend::io

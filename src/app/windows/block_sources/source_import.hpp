// Block-source import: a client jar or a resource pack picked (or dropped) becomes a new block
// source. The archive is read on a worker; the completion puts the source on top of the stack,
// saves the stack into the options, makes everything that caches block looks read them again,
// opens the sources window and gives the text an agent call waiting for the import is answered
// with. A start while an import runs is refused with the jar error, so two imports never write one
// source folder. Free functions over the application's context and the archive readers.
// UI thread only; the worker owns its inputs and shares only its progress.
#pragma once

#include <filesystem>
#include <optional>

#include "app/kit/shell/mcp_call.hpp"
#include "app/kit/shell/app_context.hpp"
#include "render/block_provider.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::block_sources {

// The two pickers (menu, palette, sources window), each starting the import of what was chosen.
void pick_jar(AppContext& ctx, const BlockSourceImporters& importers);
void pick_pack(AppContext& ctx, const BlockSourceImporters& importers);
// The starts (pickers, a dropped jar, the agent tool) in the import slot.
void start_jar(AppContext& ctx, const BlockSourceImporters& importers, std::filesystem::path path);
void start_pack(AppContext& ctx, const BlockSourceImporters& importers, std::filesystem::path path);
// Polls the import slot (which must hold a job): progress while it runs; once finished, the new
// source on top, block looks refreshed (`refresh_block_appearance`) and `show_sources` set. Answers the agent's reply once finished.
std::optional<McpReply> step_job(AppContext& ctx, render::TerrainRenderer& renderer, render::BlockProvider& provider,
                                 bool& show_sources);

}  // namespace quarrend::app::block_sources

// WorldPainter import: a window choosing what to take over, a worker running the reader, and the
// completion that adopts the new project, shows the report of what was imported and skipped, and
// gives the text an agent call waiting for it is answered with. Free functions over the window's
// record and the application's context.
// UI thread only; the worker owns its inputs and shares only its progress.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/kit/shell/mcp_call.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/windows/worldpainter_import/state.hpp"

namespace quarrend::app::worldpainter_import {

// Installs a finished project as a new document (the application's adoption).
using AdoptProject = std::function<void(std::shared_ptr<core::TerrainProject>)>;

// The world picker, then the window on the chosen world; nothing while an import runs.
void pick_world(std::optional<WpImportDialog>& dialog, AppContext& ctx);
// Opens the window for a world file (replacing any record); nothing while an import runs.
void open(std::optional<WpImportDialog>& dialog, AppContext& ctx, const std::filesystem::path& path);
// The window, drawn while the record is present; the request to start when the user pressed Import.
std::optional<WpImportDialog> draw_window(std::optional<WpImportDialog>& dialog, const AppContext& ctx);
// Starts the reader on a worker in the import slot; a job already there is dropped unjoined.
void start(AppContext& ctx, const WpReader& reader, const WpImportDialog& request);
// Polls the import slot (which must hold a job): progress while it runs; once finished, the
// adoption, the status line and the report window. Answers the agent's reply once finished.
std::optional<McpReply> step_job(AppContext& ctx, const AdoptProject& adopt);

}  // namespace quarrend::app::worldpainter_import

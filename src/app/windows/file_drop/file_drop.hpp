// Files dropped on the main window, routed by their extension: projects open (after the
// unsaved-changes question), layer files and schematics join the project, client jars become
// block sources, WorldPainter worlds open their import window, and pictures ask whether they are a
// heightmap or a colour map. One failing file never stops the others of the same drop. Free
// functions over the dropped files' state and the application's context.
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/windows/file_drop/state.hpp"
#include "app/windows/posterize/posterize_dialog.hpp"
#include "app/kit/shell/app_context.hpp"
#include "io/project_file/layer_files.hpp"

namespace quarrend::app::file_drop {

// Where the drops that other features take go. The project, world and heightmap ones ask the
// unsaved-changes question first (held while it is open).
struct DropTargets {
  std::function<void(const std::filesystem::path&)> open_project;
  std::function<void(const std::filesystem::path&)> open_world;
  std::function<void(const std::filesystem::path&)> import_heightmap;
  std::function<void(const std::filesystem::path&)> import_jar;
  const io::LayerFiles& layer_files;
  const SchematicLoader& schematic_loader;
};

// Routes each path in order; a picture waits in `dropped_image` for the question.
void route(const std::vector<std::filesystem::path>& paths, AppContext& ctx,
           std::optional<std::filesystem::path>& dropped_image, const DropTargets& targets);
// The question on the waiting picture, drawn while there is one; the user's answer this frame.
DroppedImageChoice draw_picture_question(const std::filesystem::path& picture, const AppContext& ctx);
// The answer: a heightmap import, or the picture opened in the posterize window (an open one's
// colour count kept), or nothing; the picture stops waiting unless the answer is None.
void answer_picture(DroppedImageChoice choice, AppContext& ctx, std::optional<std::filesystem::path>& dropped_image,
                    std::optional<PosterizeDialog>& posterize, const DropTargets& targets);

}  // namespace quarrend::app::file_drop

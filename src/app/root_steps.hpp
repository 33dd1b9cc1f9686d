// The composition root's own steps that more than one of its files runs: the frame (frame.cpp),
// the dialog host (dialog_host.cpp), creation (quarrend_app.cpp) and the forwarders
// (forwarders.cpp). They are not operations of the application that anything else calls, so they
// stay out of the application's header; no feature and no test includes this file.
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/dock/dock_area.hpp"
#include "app/kit/jobs/job.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_panel/tab/tab_context.hpp"
#include "app/windows/schematic_library/ops.hpp"
#include "core/project/terrain_project.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

class QuarrendApp;
class AppHost;
struct PaletteClick;

// The worker that makes the start's rolling terrain.
using StartTerrainJob = Job<std::shared_ptr<core::TerrainProject>>;

namespace root {

// The dialog host pass: every window of the application in its fixed order, and the background
// jobs' completions at their places (dialog_host.cpp).
void draw_all_dialogs(QuarrendApp& app, AppHost& host);
// The menu bar and its windows (menu_bar_menus.cpp).
void draw_menu_bar(QuarrendApp& app, AppHost& host);
// The views' panel bodies as the dock area and the detached windows draw them (forwarders.cpp).
dock_area::PanelBodies panel_bodies(QuarrendApp& app);
// A tool palette's click (forwarders.cpp): a primary click picks the tool as its command does; a
// secondary click on the current tool's button drops the floating content and the tool.
void palette_click(QuarrendApp& app, const PaletteClick& click);
// What the layer operations change, from the application (forwarders.cpp).
layers::LayerOpsDeps layer_ops(QuarrendApp& app);
// What the Layers tab reaches this frame (forwarders.cpp).
layers_panel::LayersTab layers_tab(QuarrendApp& app);
// What the layers library's operations reach, and its windows at the dialog host's library steps
// (layer_library_root.cpp).
layer_library_window::LibraryDeps library_deps(QuarrendApp& app);
void draw_layer_library(QuarrendApp& app, AppHost& host);
// What the schematics library reaches, and its window at the dialog host's step
// (schematic_library_root.cpp).
schematic_library::LibraryDeps schem_library_deps(QuarrendApp& app);
void draw_schematic_library(QuarrendApp& app, AppHost& host);

// The document jobs' completions, which need the document's hooks (forwarders.cpp).
void step_load_job(QuarrendApp& app);
void step_world_job(QuarrendApp& app);
// A finished save runs what waited for it: the quit or the action the unsaved-changes question
// held; a failed one drops both.
void step_save_job(QuarrendApp& app, AppHost& host);
void step_autosave(QuarrendApp& app, AppHost& host);

// Views re-centred on the project: the orbit camera, the first-person camera, and every view
// framed anew (both cameras placed, the field of view asked again, the 2D view back to its
// origin at zoom 1) (quarrend_app.cpp).
void place_orbit_camera(QuarrendApp& app);
void place_fp_camera(QuarrendApp& app);
void reframe_views(QuarrendApp& app);

// The start's map, GPU programs and previews (start_terrain.cpp). `make_start_terrain` starts the
// worker that makes the rolling start terrain (on few threads), which a windowed process starts
// before its window. `start_map` gives the rolling start terrain, or, `deferred`, a flat stand-in
// while that worker makes it (`ahead`, or one started now); `step_start_terrain`
// then adopts it once made, unless the stand-in was replaced or edited meanwhile (the views
// show that they are preparing it until then). `start_gpu` builds the terrain's programs on the
// render state's device, `start_previews` the previews and their snapshot renderer.
std::shared_ptr<core::TerrainProject> flat_start_map();
StartTerrainJob make_start_terrain();
std::shared_ptr<core::TerrainProject> start_map(QuarrendApp& app, bool deferred, StartTerrainJob ahead = {});
bool start_terrain_preparing(const QuarrendApp& app);
// Whether the start is drawn: its programs are built, its terrain is in and the views owe no page.
bool start_drawn(const QuarrendApp& app);
void step_start_terrain(QuarrendApp& app, AppHost& host);
void start_gpu(QuarrendApp& app);
// `start_gpu` on a thread the render state's context is lent to, while `beside` runs here (the
// window's pass that only lays the interface out, which uses no GL but for `textures`, held
// meanwhile; any other device call waits for the loan). The programs are the application's when it
// returns, and the held textures uploaded. Only the map views' passes are drawn once then: the 3D
// views' are left to `warm_scene` (`scene_warm_pending`).
void start_gpu_beside(QuarrendApp& app, render::UiTextureStore& textures, const std::function<void()>& beside);
// The 3D views' passes of the start's programs built and drawn once, ahead of the frame's views.
void warm_scene(QuarrendApp& app);
void start_previews(QuarrendApp& app);
// Drops this frame's queued paints of the views that the start screen, drawn over them this frame,
// hides whole; returns how many went. The start's first frame leaves them to the frame after it:
// nothing of them would show, and a software rasterizer spends a good part of that frame on them.
size_t drop_paints_under_start_screen(QuarrendApp& app);

// The end of the process: lock removed, this run's scratch files swept, the new instance started
// when `restart` is given (not waited for), the clean exit marked, status 0 (frame.cpp).
void quit_sequence(QuarrendApp& app, const std::optional<std::vector<std::string>>& restart = std::nullopt);

}  // namespace root
}  // namespace quarrend::app

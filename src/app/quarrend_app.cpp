// Creating the application object in its fixed order of steps, and the helpers every area uses:
// the status line, the memory check before a copy, sole access to the project, load and save.
#include "app/quarrend_app.hpp"

#include <cmath>
#include <mutex>
#include <numbers>
#include <string_view>

#include "app/map_tools/annotation_options/annotation_options.hpp"
#include "app/map_tools/tools/path_options.hpp"
#include "app/panels/constraints_panel/constraint_sets.hpp"
#include "app/map_tools/copy_paste/float_keys.hpp"
#include "app/map_tools/copy_paste/float_options.hpp"
#include "app/map_tools/erosion/erosion_options.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/panels/scripts_panel/script_runs.hpp"
#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/root_steps.hpp"
#include "app/kit/settings/settings_file.hpp"
#include "app/kit/splash/splash.hpp"
#include "app/kit/shell/block_color_source.hpp"
#include "app/kit/shell/project_files.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/numeric.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"
#include "core/platform/thread_start.hpp"
#include "core/store/residency.hpp"
#include "io/brushes/brush_loader.hpp"
#include "render/gpu/gpu_error.hpp"
#include "render/terrain/page_budget.hpp"
#include "scripting/script_engine.hpp"

namespace quarrend::app {
namespace {

// What a script writes (print and debug lines) while it loads beside the creation's earlier steps,
// held back until the step that loads the scripts: the log shows those lines where a load at that
// step writes them. Every line after the release goes to the log at once.
class HeldScriptLines {
 public:
  void write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (holding_) {
      lines_.emplace_back(line);
      return;
    }
    core::log::info(line);
  }
  void release() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    for (const std::string& line : lines_) core::log::info(line);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  bool holding_ = true;
  std::vector<std::string> lines_;
};

// The script engine and the data folder's scripts, loaded beside the creation's earlier steps.
struct ScriptsAhead {
  std::unique_ptr<scripting::ScriptEngine> engine;
  scripts_panel::ScriptsState loaded;
};

ScriptsAhead load_scripts_ahead(const std::shared_ptr<HeldScriptLines>& held) {
  scripting::ScriptHost host = scripting::ScriptHost::standard();
  host.log = [held](std::string_view line) { held->write(line); };
  ScriptsAhead ahead{std::make_unique<scripting::ScriptEngine>(scripting::ScriptEngine::make(std::move(host))), {}};
  scripts_panel::reload_scripts(ahead.loaded, *ahead.engine, core::app_dirs::app_data_dir());
  return ahead;
}

// The argument after the first "--open", when there is one.
std::optional<std::string> open_argument(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--open") continue;
    if (i + 1 < args.size()) return args[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<QuarrendApp> QuarrendApp::make(const CreationContext& ctx) {
  auto step = [&](int n) {
    if (ctx.trace) ctx.trace->push_back(n);
  };
  std::unique_ptr<QuarrendApp> app(new QuarrendApp());
  app->services = ctx.services ? ctx.services : std::make_shared<platform::SystemServices>();
  app->agent_calls.tools = ctx.agent_tools;
  // The brush pictures are read and decoded from the data folder while the steps before theirs run.
  core::threads::Worker<std::vector<core::brush::BrushGroup>> brush_groups =
      core::threads::async([] { return io::brushes::load_brush_groups(); });
  // So are the script engine (its limits are set from the memory figures) and the scripts, each
  // compiled and asked for its settings, which the steps up to theirs would otherwise wait for.
  auto held_script_lines = std::make_shared<HeldScriptLines>();
  core::threads::Worker<ScriptsAhead> scripts_ahead =
      core::threads::async([held_script_lines] { return load_scripts_ahead(held_script_lines); });

  step(1);  // the toolkit's image loaders: pictures go through io::images, nothing to install
  step(2);
  app->project = root::start_map(*app, ctx.first_frame_first, std::move(ctx.start_terrain));
  files::seed_default_layers(*app->project);
  step(3);
  app->renderer = render::TerrainRenderer::make(*app->project);
  // The views' page textures take their share of the memory the services report, as the map's
  // planes are paged by it.
  app->renderer.page_budget = [services = app->services] {
    return render::terrain3d::page_texture_budget(services->ram_status());
  };
  app->renderer.reset(*app->project);
  app->layers_panel.layer_display = render::LayerDisplayState::all_visible(*app->project);
  // The views start without the biome overlay, so a new map shows its materials; the eye on the
  // Layers tab's Biomes category brings the overlay in.
  app->layers_panel.layer_display.biomes.visible = false;
  app->tools.active_layer = active::Material{0};
  step(4);
  app->options = Options::load_or_default();
  step(5);
  // The saved source stack, checked against the source folders on disk, becomes the active one;
  // the options in memory take the reconciled list so the next save drops vanished sources. The
  // file itself is not written here.
  app->options.texture_sources = io::block_sources::init_from_options(app->options.texture_sources);
  app->block_thumbs.generation = io::block_sources::GENERATION.load();  // still empty: current
  step(6);
  app->layers_panel.layer_filter = app->options.layer_filter;
  app->tools.select_shape = app->options.select_shape;
  app->tools.palette_click = [a = app.get()](PaletteClick click) { root::palette_click(*a, click); };
  // What the tool options draw or start beyond the tools' own state.
  ToolOptionsHooks& hooks = app->tools.options_hooks;
  hooks.renderer = &app->renderer;
  hooks.textures = [a = app.get()] { return a->ui_textures; };
  hooks.active_layer = [a = app.get()] {
    return ToolOptionsHooks::LayerSwatch{layers::active_layer_color(a->tools.active_layer, *a->project),
                                         layers::active_layer_name(a->tools.active_layer, *a->project, a->locale)};
  };
  hooks.erosion_options = [a = app.get()] { erosion::draw_erosion_options(*a, a->tools); };
  hooks.open_library = [a = app.get()] { a->open_library(std::nullopt); };
  app->settle_float = [a = app.get()] { a->cancel_float(); };
  hooks.start_copy = [a = app.get()] {
    const auto at = a->pointer_pos.value_or(std::array<float, 2>{0.0f, 0.0f});
    selection::start_copy(a->tools, *a, at[0], at[1]);
  };
  hooks.start_paste = [a = app.get()] { selection::start_paste(a->tools, *a, a->hovered_cell); };
  hooks.start_transform = [a = app.get()] { selection::start_transform_content(a->tools, *a); };
  hooks.clipboard_has_content = [a = app.get()] { return a->tools.content.clipboard != nullptr; };
  hooks.float_options = [a = app.get()] { selection::draw_float_options(a->tools, *a); };
  hooks.annotation_options = [a = app.get()] { annotation::draw_annotation_block(a->tools, *a); };
  hooks.path_options = [a = app.get()] { tools::draw_path_options(a->tools, *a, a->export_running()); };
  hooks.overlay_options = [a = app.get()] {
    overlay::draw_overlay_options(a->tools, *a, a->ui_textures, a->retired_textures);
  };
  hooks.floating_paste = [a = app.get()] { return a->tools.content.floating && !a->tools.content.floating->auto_commit; };
  app->layers_panel.layer_view_grid = app->options.layer_view_grid;
  app->layers_panel.layer_cat_shown = app->options.layer_cat_shown;
  const float fov = app->options.fov;
  step(7);
  if (app->options.locale && core::localization::Locale::check_available(*app->options.locale)) {
    app->locale = core::localization::Locale::from_lang(*app->options.locale);
  } else {
    app->locale = core::localization::Locale::from_system();
  }
  // The start-up map is named in the user's language, as a new project is.
  app->project->name = app->locale.get("general.untitled_terrain").str();
  step(8);
  app->tools.brush_groups = brush_groups.get();
  step(9);
  app->keymap = Keymap::load_or_default();
  step(10);
  app->constraint_presets = constraints_panel::load_constraint_presets();
  step(11);
  app->dock_area.dock = dock::default_dock_layout();
  step(12);
  app->undo = core::UndoRedo(app->options.undo_max_steps, 268435456);
  step(13);
  app->block_provider = render::DiskBlockProvider::make();
  app->block_color_source = app::block_color_source(*app->block_provider);
  step(14);  // path tools: none yet
  step(15);
  app->nodes_ui = NodesUiState{};
  ScriptsAhead scripts = scripts_ahead.get();
  app->script_engine = std::move(scripts.engine);
  step(16);
  root::place_orbit_camera(*app);
  app->fp_camera.fov_deg = fov;
  step(17);
  dock_area::load_layout(app->dock_area);
  step(18);  // the scripts; the Scripts tab joins the first leaf when a stored layout lacks it
  app->scripts_tab.scripts = std::move(scripts.loaded.scripts);
  app->scripts_tab.selected_script = scripts.loaded.selected_script;
  app->scripts_tab.script_message.clear();
  held_script_lines->release();
  if (!dock_area::panel_placed(app->dock_area, *app->dock_area.dock, Tab::Scripts)) app->dock_area.dock->append_to_first(Tab::Scripts);
  step(19);
  app->set_status(app->locale.get("status.ready").str());
  // The agent transport, when its option is on; its status line replaces "Ready".
  if (app->options.mcp_enabled) app->set_mcp_server(true);
  step(20);
  app->height_range = app->project->min_max();
  step(21);
  root::place_fp_camera(*app);
  app->dock_area.fov_request = true;
  step(22);
  app->render_state = ctx.render_state;
  app->has_render_state = ctx.render_state.has_value();
  if (app->render_state) {
    render::gpu_error::install(app->render_state->device);
    app->renderer.limit_slots(*app->project, app->render_state->device.limits().max_texture_array_layers);
    {
      // The patch walk draws wider quads on a software rasterizer. The GPU side says what it draws
      // on at its first paint, after the first frame's walk, which would otherwise be four times
      // finer than every later one (and pay four times the vertex work when it counts most).
      std::lock_guard lock(app->renderer.shared->mutex);
      app->renderer.shared->shared.software_raster =
          app->render_state->device.adapter_info().device_type == render::gpu::DeviceType::Cpu;
    }
    // A window's first frame needs none of the programs: the map's are built once it is shown,
    // the previews' once the map is drawn.
    app->gpu_pending = true;
    app->previews_pending = true;
    if (!ctx.first_frame_first) {
      root::start_gpu(*app);
      root::start_previews(*app);
    }
  }
  step(23);
  // A window's first frame bakes the fonts with the glyphs it can show; the rest wait until the
  // start's map is drawn, whose frames they would otherwise delay.
  if (theme::Fonts* fonts = ctx.host.fonts(); fonts && ctx.first_frame_first) {
    fonts->start_small();
    fonts->hold_full();
  }
  ctx.host.apply_theme(app->options.theme);
  app->splash.show = true;
  app->splash.builtin = [] { return std::optional(splash::builtin_illustration()); };
  step(24);
  overlay::restore_overlays(app->tools, *app);
  step(25);
  if (auto path = open_argument(ctx.args)) {
    app->splash.show = false;
    app->load_and_open(*path);
  }
  step(26);
  // Read now: once replaced, the process's own link names the deleted old file.
  app->update_ui.executable = core::update::executable_path();
  app->update_ui.start_automatic_check(app->options.skipped_update_version);
  step(27);
  core::telemetry::spawn_launch_ping(app->options.telemetry_enabled);
  // Paging faults may come at any time of the run, and reports may be turned on later.
  core::residency::set_warning_sender(core::residency::send_usage_warning);
  step(28);
  core::telemetry::check_unclean_exit();
  step(29);
  app->last_autosave = ctx.host.clock().now();
  return app;
}

RootState::RootState() : tools_storage(std::make_unique<ToolsState>()), tools(*tools_storage) {}

RootState::~RootState() = default;

QuarrendApp::~QuarrendApp() {
  clean_lock();
  // The settings this application asked to save are on the disk when it is gone.
  settings_file::flush();
}

void QuarrendApp::paint_views() {
  if (!render_state) {
    paint_queue.clear();
    return;
  }
  paint_queue.run(render_state->device, render_state->queue, callback_resources);
}

namespace root {

void place_orbit_camera(QuarrendApp& app) {
  app.orbit_camera = render::Camera3D::framing(app.project->width, app.project->depth,
                                               static_cast<float>(app.project->water_level));
}

void reframe_views(QuarrendApp& app) {
  place_orbit_camera(app);
  place_fp_camera(app);
  app.fov.placed = true;
  app.dock_area.fov_request = true;
  app.map2d.pan = {0.0f, 0.0f};
  app.map2d.zoom = 1.0f;
}

void place_fp_camera(QuarrendApp& app) {
  const core::TerrainProject& p = *app.project;
  const uint64_t cx = p.width / 2, cz = p.depth / 2;
  const double ground = p.get(cx, cz);
  const double h = std::isnan(ground) ? 0.0 : std::clamp(std::round(ground), -32768.0, 32767.0);
  const double y = std::max<double>(h, p.water_level) + 1.62;
  app.fp_camera.position = {static_cast<float>(cx) + 0.5f, static_cast<float>(y), static_cast<float>(cz) + 0.5f};
  app.fp_camera.yaw = 0.0f;
  app.fp_camera.pitch = 0.0f;
}

}  // namespace root
}  // namespace quarrend::app

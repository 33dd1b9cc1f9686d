// One frame of the application (`QuarrendApp::ui`): its fixed order of steps, from the lost-device
// check to the dialog host, and the steps that have no home of their own.
//
// Steps: 1 lost device · 2 maximize · 3 deferred releases · 4 Tab on the node canvas · 5 input
// facts (none while a box is up) · 6 saved overlays · 7 settings files · 8 close request · 9 governor · 10 renderer reset ·
// 11 GPU error · 12 paging fault · 13 block thumbnails · 14 shortcuts · 15 dropped files and a closed box's answer · 16 agent
// call (after a share of a whole-map write) · 17 renderer frame · 18 menu bar · 19 status bar · 20 dock · 21 node preview · 22 script
// run · 23 dialogs · 24 lost device again.
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/agent/server/agent_calls.hpp"
#include "app/kit/commands/tool_def.hpp"
#include "app/kit/dock/dock_style.hpp"
#include "app/kit/jobs/jobs_end.hpp"
#include "app/kit/settings/settings_file.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"
#include "app/kit/status_bar/status_bar.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"
#include "core/store/residency.hpp"
#include "core/store/slot_file.hpp"
#include "core/update/install.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/gpu/gpu_error.hpp"
#include "render/vram.hpp"

namespace quarrend::app {
namespace {

bool pointer_busy() {
  const ImGuiIO& io = ImGui::GetIO();
  for (bool down : io.MouseDown) {
    if (down) return true;
  }
  return io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f;
}

// Floats compare by their bits: a placement that is not a number (an agent's JSON null) equals
// itself, so it does not mark the options changed, and rewrite them, every frame.
bool same_saved_overlays(const std::vector<SavedOverlay>& a, const std::vector<SavedOverlay>& b) {
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const SavedOverlay& x, const SavedOverlay& y) {
    return x.path == y.path && bits(x.cx) == bits(y.cx) && bits(x.cz) == bits(y.cz) && bits(x.sx) == bits(y.sx) &&
           bits(x.sz) == bits(y.sz) && bits(x.rot) == bits(y.rot) && bits(x.transparency) == bits(y.transparency) &&
           x.visible == y.visible;
  });
}

void sync_overlay_options(QuarrendApp& app) {
  std::vector<SavedOverlay> saved;
  for (const ImageOverlay& o : app.tools.overlays) {
    if (!o.source) continue;
    SavedOverlay placement = o.placement;
    placement.path = o.source->string();
    saved.push_back(std::move(placement));
  }
  if (same_saved_overlays(saved, app.options.image_overlays)) return;
  app.options.image_overlays = std::move(saved);
  app.options_dirty = true;
}

void step_settings_files(QuarrendApp& app, bool busy, bool close) {
  if (busy && !close) return;
  if (app.options_dirty) {
    app.options.save();
    app.options_dirty = false;
  }
  if (app.keymap_dirty) {
    app.keymap.save();
    app.keymap_dirty = false;
  }
}

// True when the process ended (the fake services of tests return from exit).
bool step_close_request(QuarrendApp& app, AppHost& host) {
  // A box still up goes first: the unsaved-changes question must be answerable, and the box's
  // answer would arrive for a window that is closing.
  app.services->close_box();
  // A map half written must not outlive the window with a history that says otherwise: the rest
  // is written now, and the unsaved-changes question then sees the step taken.
  finish_map_write(app);
  if (app.quit_after_save) {
    host.cancel_close();
  } else if (app.dirty) {
    app.dialogs.pending_action = PendingAction{pending::Quit{}};
    host.cancel_close();
  }
  if (app.dirty) return false;
  if (app.jobs.save) {
    // A clean project whose save still runs: the process must outlive the save, so the close
    // waits for the job's completion, which sends it again.
    if (!app.quit_after_save) host.cancel_close();
    app.quit_after_save = true;
    return false;
  }
  root::quit_sequence(app);
  return true;
}

// While a box of the desktop is up the window goes on drawing, but its own controls take no input,
// as under a modal window: the key map's input of the frame is emptied here, and a window laid over
// everything (`shield_while_box_open`) takes the pointer and the keyboard focus from ImGui's.
void drop_input_while_box_open(QuarrendApp& app, AppHost& host) {
  if (!app.services->box_open()) return;
  InputFrame& input = host.input();
  input.events.clear();
  input.keys_down.reset();
  input.buttons_down = {};
  input.scroll_x = input.scroll_y = 0.0f;
  input.mods = kNoMods;
}

void shield_while_box_open(QuarrendApp& app) {
  if (!app.services->box_open()) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_ModalWindowDimBg));
  ImGui::Begin("##box_shield", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void step_governor(QuarrendApp& app, AppHost& host) {
  vram::refresh(host.clock().now());
  const bool refused = render::gpu_alloc::REFUSED.exchange(false);
  const uint8_t old_level = app.governor.level;
  // No usage figure: this platform measures none, so only refusals raise the level.
  const std::optional<uint8_t> changed = app.governor.step(std::nullopt, refused, host.clock().now());
  if (!changed) return;
  const uint8_t level = *changed;
  core::log::info("[governor] palier " + std::to_string(level) + " (vram ? %)");
  core::telemetry::note_state(level);
  // Previews trim their GPU memory when the level rises.
  if (level > old_level && app.render_state) object_previews::trim(app.previews, *app.render_state);
  if (level == 0 || (old_level >= 2) != (level >= 2)) {
    render::terrain3d::set_slot_cap(level >= 2 ? 32 : render::terrain3d::kUnlimitedSlots);
  }
  if (level == 0 || (old_level >= 5) != (level >= 5)) render::terrain3d::set_coarse_drop(level >= 5);
}

void step_paging_fault(QuarrendApp& app) {
  const std::optional<core::FaultKind> fault = core::residency::take_fault();
  if (!fault) return;
  const core::localization::Locale& locale = app.locale;
  if (*fault == core::FaultKind::Read) {
    app.message = Message{locale.get("dialog.paging_read_title").str(), locale.get("dialog.paging_read_body").str()};
    if (app.dirty && app.project_path) {
      app.backup_next_save = true;
      app.save();
    }
  } else {
    app.message = Message{locale.get("dialog.paging_write_title").str(), locale.get("dialog.paging_write_body").str()};
  }
}

void step_block_thumbnails(QuarrendApp& app) {
  // The pictures wait for the snapshot renderer, which comes once the start's map is drawn.
  if (app.gpu_pending || app.previews_pending) return;
  const size_t budget = app.palette_browser ? object_previews::BlockThumbs::kComposerBudget
                                            : object_previews::BlockThumbs::kBudget;
  // Without the GPU render state every block gets an entry without picture.
  app.block_thumbs.drain(budget, app.ui_textures, [&app](const std::string& id) -> std::optional<render::UiTexture> {
    if (!app.render_state) return std::nullopt;
    return object_previews::block_thumbnail(app.previews, *app.render_state, app.ui_textures, id);
  });
}

void step_agent_call(QuarrendApp& app, AppHost& host) {
  agent::step_call(
      app.agent_calls, app, host, app.nodes_ui, app.tools.stroke.active,
      [&app](const std::string& tool, const core::json::Value& args) { return app.exec_mcp_tool(tool, args); },
      [&app](std::optional<uint64_t> before, const std::string& tool, McpReply& result) {
        app.label_mcp_step(before, tool, result);
      });
}

void step_node_preview(QuarrendApp& app, AppHost& host) {
  nodes_panel::NodePreviewDeps deps{
      .ctx = app,
      .ui = app.nodes_ui,
      .state = app.node_preview,
      .live_preview = app.live_preview,
      .constraints_revision = app.constraint_sets.constraints_revision,
      .now = host.clock().now(),
      .textures = &host.textures(),
      .retired = app.retired_textures,
      .map_overlay = app.map2d.node_preview_texture,
      .mark_all_dirty = [&app] { app.renderer.mark_all_dirty(); },
      .request_repaint = [&host] { host.request_repaint(); },
      .request_repaint_after = [&host](std::chrono::milliseconds d) { host.request_repaint_after(d); }};
  nodes_panel::step_node_preview(deps);
}

}  // namespace

void QuarrendApp::ui(AppHost& host) {
  const auto note_frame_step = [this](int step) {
    if (frame_trace) frame_trace->push_back(step);
  };
  frame_host = &host;
  // 1. A lost device ends the process in its handler (which returns only with fake services).
  note_frame_step(1);
  if (render::gpu_error::LOST.exchange(false)) {
    handle_device_lost();
    return;
  }
  // 2.
  note_frame_step(2);
  if (maximize_request) {
    maximize_request = false;
    host.maximize();
  }
  // 3.
  note_frame_step(3);
  for (const std::string& name : retired_textures) host.textures().release(name);
  retired_textures.clear();
  for (const std::string& name : nodes_ui.retired_textures) host.textures().release(name);
  nodes_ui.retired_textures.clear();
  // The frame before has been rendered: nothing still draws what was released until now.
  host.textures().collect_released();
  // 4.
  note_frame_step(4);
  nodes_ui.canvas_hovered_prev = nodes_ui.canvas_hovered;
  nodes_ui.canvas_hovered = false;
  if (nodes_ui.canvas_hovered_prev && !nodes_ui.suggest_popup && !ImGui::GetIO().WantTextInput &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false) && !ImGui::GetIO().KeyCtrl &&
      !ImGui::GetIO().KeyShift && !ImGui::GetIO().KeyAlt && !ImGui::GetIO().KeySuper) {
    ImGui::GetIO().KeysDown[ImGui::GetKeyIndex(ImGuiKey_Tab)] = false;
    nodes_ui.add_node_request = true;
  }
  // 5.
  note_frame_step(5);
  const bool close = host.close_requested();
  drop_input_while_box_open(*this, host);
  const bool busy = pointer_busy();
  ui_textures = &host.textures();
  if (ImGui::IsMousePosValid()) {
    pointer_pos = std::array<float, 2>{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
  } else {
    pointer_pos.reset();
  }
  // 6.
  note_frame_step(6);
  sync_overlay_options(*this);
  // 7.
  note_frame_step(7);
  step_settings_files(*this, busy, close);
  // 8.
  note_frame_step(8);
  if (close && step_close_request(*this, host)) return;
  // 9.
  note_frame_step(9);
  step_governor(*this, host);
  // 10.
  note_frame_step(10);
  root::step_start_terrain(*this, host);
  if (render::terrain3d::RESET_PENDING.exchange(false)) renderer.replan(*project);
  // 11.
  note_frame_step(11);
  if (auto message = render::gpu_error::take_unreported()) {
    core::log::info("[gpu] " + *message);
    set_status(locale.get("status.gpu_error").str());
  }
  // 12.
  note_frame_step(12);
  step_paging_fault(*this);
  // 13.
  note_frame_step(13);
  step_block_thumbnails(*this);
  // 14.
  note_frame_step(14);
  if (!services->box_open()) handle_shortcuts(host);
  // 15. Files dropped while a box is up wait for it to close; a closed box's answer is acted on
  // here, before the windows it may open are drawn.
  note_frame_step(15);
  if (!services->box_open()) route_dropped_files(host.take_dropped_paths());
  services->step_boxes();
  // 16.
  note_frame_step(16);
  step_map_write(*this);
  step_agent_call(*this, host);
  // 17.
  note_frame_step(17);
  renderer.begin_frame();
  if (tools.placed_selected && *tools.placed_selected >= project->placed_objects.size()) tools.placed_selected.reset();
  renderer.set_placed_voxels(*project, tools.tool == Tool::PlaceObject ? tools.placed_selected : std::nullopt);
  // 18.
  note_frame_step(18);
  root::draw_menu_bar(*this, host);
  // 19.
  note_frame_step(19);
  status_bar_height = status_bar::draw(*this, host, hovered_cell);
  // 20.
  note_frame_step(20);
  dock_area::draw_area(dock_area, *this, root::panel_bodies(*this), dock::dock_style(), status_bar_height);
  // 21.
  note_frame_step(21);
  step_node_preview(*this, host);
  // 22.
  note_frame_step(22);
  scripts_panel::step_script_job(*this, scripts_tab, script_deps());
  // 23.
  note_frame_step(23);
  root::draw_all_dialogs(*this, host);
  shield_while_box_open(*this);
  // 24.
  note_frame_step(24);
  if (render::gpu_error::LOST.exchange(false)) handle_device_lost();
}


namespace root {

void quit_sequence(QuarrendApp& app, const std::optional<std::vector<std::string>>& restart) {
  // The exit runs no destructor: a box still up would outlive the window.
  app.services->close_box();
  finish_map_write(app);
  // The jobs still running are asked to stop and given a moment to end: a worker cut off by the
  // exit would leave what it was writing half done. The exit tears nothing down, so one still
  // running after the bound is left to it.
  (void)end_job_workers();
  app.clean_lock();
  core::planes::sweep_scratches(true, "paging scratch files of this session");
  // A new instance that cannot be started leaves the exit clean all the same.
  // A new release is given its first start here and rolled back when it cannot make it.
  if (restart) {
    (void)core::update::start_installed(*restart, [&app](const std::vector<std::string>& command) {
      return app.services->spawn(command);
    });
  }
  // The window's last options and key bindings reach the disk before the process ends.
  settings_file::flush();
  core::telemetry::mark_clean_exit();
  app.services->exit(0);
}

}  // namespace root
}  // namespace quarrend::app

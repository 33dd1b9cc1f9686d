// Sections: toolbar actions · the toolbar · the panel.
#include "app/panels/nodes_panel/panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/panels/nodes_panel/running/bake.hpp"
#include "app/panels/nodes_panel/drawing/capture_gpu.hpp"
#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "app/panels/nodes_panel/group_library.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/canvas/node_search.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "app/panels/nodes_panel/drawing/node_icons.hpp"
#include "app/panels/nodes_panel/body/script.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/modal_confirm.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::nodes_panel {

// ---- toolbar actions ------------------------------------------------------------------------------

void release_solo(core::NodeGraph& graph) {
  for (core::Node& n : graph.nodes) n.solo = false;
  for (core::Frame& f : graph.frames) f.solo = false;
}

void set_top_level_disabled(core::NodeGraph& graph, bool disabled) {
  for (core::Frame& f : graph.frames) {
    if (!f.parent) f.disabled = disabled;
  }
  std::vector<uint32_t> loose;
  for (const core::Node& n : graph.nodes) {
    if (!graph.frame_of(n.id)) loose.push_back(n.id);
  }
  for (core::Node& n : graph.nodes) {
    if (std::find(loose.begin(), loose.end(), n.id) != loose.end()) n.disabled = disabled;
  }
}

namespace {
void retire_noise_previews(NodesUiState& ui) {
  for (auto& [id, entry] : ui.noise_previews) ui.retired_textures.push_back(std::move(entry.first));
  ui.noise_previews.clear();
}
}  // namespace

void clear_graph(AppContext& ctx, NodesUiState& ui) {
  retire_noise_previews(ui);
  core::NodeGraph empty;
  empty.next_id = ctx.node_graph.next_id;
  empty.next_frame_id = ctx.node_graph.next_frame_id;
  ctx.node_graph = std::move(empty);
  ctx.mcp_auto_placed.clear();
  ui.library.remap.reset();  // its node ids are gone
  ui.pan = {0.0f, 0.0f};
  ui.zoom = 1.0f;
  ui.selected_node.reset();
  ui.editing_frame.reset();
  ui.selected_frames.clear();
  // The views would otherwise keep showing the deleted graph's preview.
  ctx.node_inputs_changed = true;
}

bool import_graph_from_text(AppContext& ctx, NodesUiState& ui, std::string_view text) {
  Result<core::NodeGraph> parsed = core::NodeGraph::deserialize(text);
  if (!parsed.has_value()) {
    ctx.set_status(ctx.locale.get("nodes.graph_paste_invalid").str());
    return false;
  }
  retire_noise_previews(ui);
  ctx.node_graph = std::move(parsed.value());
  // The pasted graph's ids name other nodes than the ones earlier bakes switched off.
  ui.baked_sinks.clear();
  ctx.mcp_auto_placed.clear();
  ui.library.remap.reset();  // nor do they name the inserted nodes waiting to be rewired
  ui.selected_node.reset();
  ctx.node_inputs_changed = true;
  ctx.dirty = true;
  ctx.set_status(ctx.locale.get("nodes.graph_pasted").str());
  return true;
}

// ---- the toolbar ----------------------------------------------------------------------------------

namespace {

enum class TopLevel { None, Enable, Disable };

struct Requests {
  std::optional<core::NodeKind> add;
  bool apply = false, copy = false, paste = false, release_solo = false;
  TopLevel top = TopLevel::None;
};

std::string t(const AppContext& ctx, const char* key) { return ctx.locale.get(key).str(); }

bool icon_button(NodesPanelDeps& d, std::string_view file, const std::string& tip, const char* id) {
  const widgets::Response r = widgets::icon_button(node_icon(d.canvas.textures, file), id);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
  widgets::named(r, tip);
  return r.clicked;
}

void add_menu(NodesPanelDeps& d, Requests& req) {
  AppContext& ctx = d.canvas.ctx;
  const std::string label = t(ctx, "nodes.add");
  if (widgets::named_item(ImGui::Button(label.c_str()), label)) ImGui::OpenPopup("nodes_add_menu");
  if (!ImGui::BeginPopup("nodes_add_menu")) return;
  ImGui::Dummy(ImVec2(180, 0));
  NodeSearch ns{ctx.locale, d.canvas.ui.search_text, d.canvas.input};
  if (std::optional<core::NodeKind> kind = node_search_panel(ns, "add_menu", {}, 360.0f)) {
    req.add = std::move(*kind);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void quality_combo(NodesPanelDeps& d) {
  AppContext& ctx = d.canvas.ctx;
  const uint32_t current = std::max<uint32_t>(ctx.options.nodes_preview_quality, 1);
  ImGui::SetNextItemWidth(56.0f);
  const std::string shown = "1:" + std::to_string(current);
  if (ImGui::BeginCombo("##nodes_preview_quality", shown.c_str())) {
    for (uint32_t q : {1u, 2u, 4u, 8u, 16u}) {
      const std::string label = "1:" + std::to_string(q);
      if (ImGui::Selectable(label.c_str(), q == current) && q != current) {
        ctx.options.nodes_preview_quality = q;
        ctx.options.save();
        ctx.node_inputs_changed = true;
      }
    }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(ctx, "nodes.preview_quality").c_str());
}

// The right part, laid out from the right edge leftwards: each item's width is measured first.
void right_part(NodesPanelDeps& d, Requests& req, size_t solos) {
  const AppContext& ctx = d.canvas.ctx;
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string enable = t(ctx, "nodes.all_enable"), disable = t(ctx, "nodes.all_disable");
  const std::string clear = t(ctx, "nodes.clear"), hint = t(ctx, "nodes.all_toggle_hint");
  const std::string count = std::to_string(solos);
  auto text_button = [&](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x + style.FramePadding.x * 2; };
  const float icon = ImGui::GetFrameHeight();
  const float sep = style.ItemSpacing.x * 2 + 1;
  float width = text_button(enable) + text_button(disable) + text_button(clear) + 2 * icon + 4 * style.ItemSpacing.x +
                3 * sep;
  if (solos > 0) width += icon + ImGui::CalcTextSize(count.c_str()).x + 2 * style.ItemSpacing.x + sep;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - width));
  if (ImGui::Button(enable.c_str())) req.top = TopLevel::Enable;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hint.c_str());
  ImGui::SameLine();
  if (ImGui::Button(disable.c_str())) req.top = TopLevel::Disable;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hint.c_str());
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
  if (ImGui::Button(clear.c_str())) d.canvas.ui.confirm_clear = true;
  if (solos > 0) {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    const std::string tip = ctx.locale.getf("nodes.solo_clear", {count});
    if (icon_button(d, "solo_active.svg", tip, "##nodes_solo_clear")) req.release_solo = true;
    ImGui::SameLine();
    ImGui::TextUnformatted(count.c_str());
  }
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
  if (icon_button(d, "clipboard_export.svg", t(ctx, "nodes.export_clip"), "##nodes_export_clip")) req.copy = true;
  ImGui::SameLine();
  if (icon_button(d, "clipboard_import.svg", t(ctx, "nodes.import_clip"), "##nodes_import_clip")) req.paste = true;
}

// The scripts a Script node may name; none while the panel has no scripts at hand.
std::vector<ScriptChoice> loaded_script_choices(const NodesPanelDeps& d) {
  const std::vector<scripting::LoadedScript>* scripts = d.canvas.body_sources.scripts;
  return scripts ? script_choices(*scripts) : std::vector<ScriptChoice>{};
}

Requests toolbar(NodesPanelDeps& d, size_t solos) {
  AppContext& ctx = d.canvas.ctx;
  Requests req;
  add_menu(d, req);
  ImGui::SameLine();
  NodesUiState& ui = d.canvas.ui;
  draw_library_button(ctx, ui, d.canvas.textures, library_insert_point(ui.pan, ui.zoom), loaded_script_choices(d));
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
  ImGui::BeginDisabled(d.canvas.bake_blocked);
  if (widgets::named_item(ImGui::Button(t(ctx, "nodes.apply").c_str()), t(ctx, "nodes.apply"))) req.apply = true;
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
  if (icon_button(d, "refresh.svg", t(ctx, "nodes.refresh"), "##nodes_refresh")) {
    if (d.refresh_preview) d.refresh_preview();
    ctx.node_inputs_changed = true;
  }
  ImGui::SameLine();
  quality_combo(d);
  ImGui::SameLine();
  const std::string live = t(ctx, "nodes.preview");
  if (widgets::named_item(ImGui::Checkbox(live.c_str(), &d.live_preview), live)) ctx.node_inputs_changed = true;
  right_part(d, req, solos);
  return req;
}

size_t solo_count(const core::NodeGraph& g) {
  return static_cast<size_t>(std::count_if(g.nodes.begin(), g.nodes.end(), [](const core::Node& n) { return n.solo; }) +
                             std::count_if(g.frames.begin(), g.frames.end(), [](const core::Frame& f) { return f.solo; }));
}

void add_node(AppContext& ctx, const NodesUiState& ui, core::NodeKind kind) {
  const std::optional<unsigned __int128> now = ctx.services ? ctx.services->unix_nanos() : std::nullopt;
  // Near the canvas's top-left corner, where no node already stands: nodes added one after another
  // neither cover each other nor catch each other's presses.
  const std::array<float, 2> near = add_menu_position(ctx.node_graph.nodes.size(), ui.zoom, ui.pan);
  const std::array<float, 2> at = free_add_position(ctx.node_graph, kind, near);
  if (append_node(ctx.node_graph, fresh_kind(std::move(kind), now), at)) ctx.node_inputs_changed = true;
}

}  // namespace

// ---- the panel ------------------------------------------------------------------------------------

void draw_nodes_panel(NodesPanelDeps& d) {
  AppContext& ctx = d.canvas.ctx;
  NodesUiState& ui = d.canvas.ui;
  const core::NodeGraph start = ctx.node_graph;
  const Requests req = toolbar(d, solo_count(ctx.node_graph));
  if (req.release_solo) {
    release_solo(ctx.node_graph);
    ctx.node_inputs_changed = true;
  }
  if (req.top != TopLevel::None) {
    set_top_level_disabled(ctx.node_graph, req.top == TopLevel::Disable);
    ctx.node_inputs_changed = true;
  }
  if (req.copy) {
    if (d.set_clipboard_text) d.set_clipboard_text(ctx.node_graph.serialize());
    ctx.set_status(t(ctx, "nodes.graph_copied"));
  }
  if (req.paste) import_graph_from_text(ctx, ui, d.clipboard_text ? d.clipboard_text() : std::string());
  if (req.add) add_node(ctx, ui, *req.add);
  if (ui.confirm_clear) {
    const std::string body = t(ctx, "nodes.clear_confirm_body");
    const std::optional<bool> yes = widgets::modal_confirm(
        t(ctx, "nodes.clear_confirm_title"), [&] { ImGui::TextWrapped("%s", body.c_str()); }, t(ctx, "nodes.clear"),
        t(ctx, "nodes.cancel"));
    if (yes) {
      ui.confirm_clear = false;
      if (*yes) clear_graph(ctx, ui);
    }
  }
  if (req.apply && d.canvas.spawn_bake) d.canvas.spawn_bake({});
  draw_library_delete_dialog(ctx, ui);
  RemapSources remap{loaded_script_choices(d), {}};
  if (const std::vector<scripting::LoadedScript>* scripts = d.canvas.body_sources.scripts) {
    remap.sync_script_node = [&ctx, scripts](uint32_t id) {
      if (sync_script_node(ctx.node_graph, *scripts, id)) ctx.node_inputs_changed = true;
    };
  }
  draw_group_remap_dialog(ctx, ui, remap);
  draw_node_canvas(d.canvas);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_down = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool b) { return b; });
  record_node_history(ctx, ui, start, d.now, pointer_down);
}

void draw_nodes_panel(AppContext& ctx, NodesUiState& ui, AppHost* host, InputFrame& fallback_input,
                      render::UiTextureStore* textures, bool& live_preview, const render::RenderState* render_state,
                      std::function<void()> refresh_preview, BodySources sources) {
  // A run waiting between passes starts its next one from the project as it is then: a bake
  // adopted meanwhile would be lost to it, or folded into the run's undo step.
  const bool blocked = ctx.jobs.bake.has_value() || (sources.script_run_open && sources.script_run_open());
  NodesPanelDeps deps{
      .canvas = {.ctx = ctx,
                 .ui = ui,
                 .input = host ? host->input() : fallback_input,
                 .textures = textures,
                 .fonts = host ? host->fonts() : nullptr,
                 .request_repaint = [host] {
                   if (host) host->request_repaint();
                 },
                 .bake_blocked = blocked,
                 .spawn_bake =
                     [&ctx, blocked](std::vector<uint32_t> sinks) {
                       if (blocked) return;
                       spawn_bake_job(ctx, sinks.empty() ? std::nullopt : std::optional(std::move(sinks)));
                     },
                 .copy_graph_capture =
                     [&ctx, render_state](const CaptureShapes& shapes) {
                       copy_graph_capture(ctx, shapes, graph_capture_services(ctx, render_state));
                     },
                 .set_clipboard_text = [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); },
                 .body_sources = std::move(sources)},
      .live_preview = live_preview,
      .clipboard_text = [] {
        const char* text = ImGui::GetClipboardText();
        return std::string(text ? text : "");
      },
      .set_clipboard_text = [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); },
      .now = ImGui::GetTime(),
      .refresh_preview = std::move(refresh_preview)};
  draw_nodes_panel(deps);
}

}  // namespace quarrend::app::nodes_panel

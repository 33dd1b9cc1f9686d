// The Scripts tab (scripts_panel.hpp).
#include "app/panels/scripts_panel/scripts_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "app/panels/brushes_panel/brushes_panel.hpp"
#include "app/panels/constraints_panel/panel_icons.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "scripting/script_engine.hpp"

namespace quarrend::app::scripts_panel {
namespace {

namespace fs = std::filesystem;
namespace kind = scripting::param_kind;
namespace pv = scripting::param_value;
using constraints_panel::PanelIcon;

// The tab's texts, looked up once per call.
struct Texts {
  std::string reload, empty, run, none, cancel, map2d_note, edit, new_script, iterations, no_undo, folder;

  static Texts from(const core::localization::Locale& l) {
    return {l.get("scripts.reload").str(),     l.get("scripts.empty").str(),
            l.get("scripts.run").str(),        l.get("scripts.none").str(),
            l.get("scripts.cancel").str(),     l.get("scripts.map2d_constraints").str(),
            l.get("script_editor.edit").str(), l.get("script_editor.new").str(),
            l.get("scripts.iterations").str(), l.get("scripts.no_undo").str(),
            l.get("scripts.folder").str()};
  }
};

bool named_button(const std::string& text, const char* id) {
  return widgets::named_item(ImGui::Button((text + "##" + id).c_str()), text);
}

void colored_text(theme::Color32 color, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, color.vec4());
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Layout A: the running pass.
void draw_progress(const ScriptsState& s, scripting::ScriptJobHandle& job, const Texts& t) {
  scripting::api::ScriptProgress& progress = job.progress();
  const uint64_t done = progress.done.load(std::memory_order_relaxed);
  const uint64_t total = progress.total.load(std::memory_order_relaxed);
  const float fraction = total == 0 ? 0.0f : std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
  const std::string text = std::to_string(done) + "/" + std::to_string(total) + " " + progress.status_copy();
  widgets::named(widgets::progress_bar(fraction, text), "script_progress");
  if (s.script_run && s.script_run->passes > 1) {
    const std::string line = t.iterations + " : " + std::to_string(s.script_run->pass + 1) + "/" +
                             std::to_string(s.script_run->passes);
    ImGui::TextUnformatted(line.c_str());
    widgets::named(widgets::last_item(), line);
  }
  if (named_button(t.cancel, "script_cancel")) progress.cancel();
}

void open_scripts_folder(AppContext& ctx, const PanelDeps& deps) {
  if (!deps.data_dir || !ctx.services) return;
  const fs::path folder = *deps.data_dir / "scripts";
  std::error_code ec;
  fs::create_directories(folder, ec);
  brushes_panel::open_in_file_explorer(*ctx.services, folder);
}

// The folder button, the list and the reload button.
void draw_script_row(AppContext& ctx, ScriptsState& s, const PanelDeps& deps, const Texts& t) {
  if (constraints_panel::panel_icon_button(deps.textures, PanelIcon::Folder, "##scripts_folder", "", t.folder).clicked) {
    open_scripts_folder(ctx, deps);
  }
  ImGui::SameLine();
  const size_t shown = s.selected_script.value_or(0);
  ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - 26.0f));
  const bool open = ImGui::BeginCombo("##scripts_combo", s.scripts[shown].name.c_str());
  widgets::named(widgets::last_item(), "scripts_combo");
  if (open) {
    const theme::Color32 error = theme::tk().error;
    for (size_t i = 0; i < s.scripts.size(); ++i) {
      const scripting::LoadedScript& script = s.scripts[i];
      ImGui::PushID(static_cast<int>(i));
      if (script.error) ImGui::PushStyleColor(ImGuiCol_Text, error.vec4());
      const bool picked = ImGui::Selectable(script.name.c_str(), s.selected_script == i);
      if (script.error) ImGui::PopStyleColor();
      widgets::named(widgets::last_item(), script.name);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n%s", script.file_name.c_str(), script.path.string().c_str());
      if (picked) {
        s.selected_script = i;
        s.script_message.clear();
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (constraints_panel::panel_icon_button(deps.textures, PanelIcon::Refresh, "##scripts_reload", t.reload).clicked &&
      deps.engine) {
    reload_scripts(s, *deps.engine, deps.data_dir);
  }
}

enum class Button : uint8_t { None, Run, Edit, New };

// The chosen script's texts and controls above its button row scroll in a region of their own
// when they do not fit above the row, so the row and the message below it stay in view when the
// tab's leaf is short (the default layout gives the tab a quarter of a column). Whether they fit
// is known from the height they took in the last frame; a script not drawn before starts without
// the region, so a tall tab never changes its layout from one frame to the next.
class ScrollingBody {
 public:
  ScrollingBody(const std::string& script, float below)
      : key_(ImGui::GetID(("script_body_height/" + script).c_str())), top_(ImGui::GetCursorPosY()) {
    const float room = ImGui::GetContentRegionAvail().y - below;
    scrolls_ = ImGui::GetStateStorage()->GetFloat(key_, 0.0f) > room;
    if (scrolls_) {
      // A height of zero would ask the toolkit for all the room left.
      ImGui::BeginChild("script_body", ImVec2(0.0f, std::max(room, std::max(1.0f, ImGui::GetFrameHeight()))));
    }
  }
  ~ScrollingBody() {
    // The cursor's place below the last item, in the region's content (scrolling included).
    float content = ImGui::GetCursorPosY();
    if (scrolls_) {
      ImGui::EndChild();
    } else {
      content -= top_;
    }
    ImGui::GetStateStorage()->SetFloat(key_, content);
  }
  ScrollingBody(const ScrollingBody&) = delete;
  ScrollingBody& operator=(const ScrollingBody&) = delete;

 private:
  ImGuiID key_;
  float top_;
  bool scrolls_ = false;
};

// The height of the button row and of the message below it, with the spacing between items.
// Width of a button showing the text.
float button_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// How many rows the footer's buttons take in the panel's width: they wrap where a longer word of
// another language would pass the panel's edge.
int button_rows(std::initializer_list<std::string_view> labels) {
  const float avail = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float x = 0.0f;
  int rows = 1;
  for (std::string_view label : labels) {
    const float w = button_width(label);
    if (x > 0.0f && x + spacing + w > avail) {
      ++rows;
      x = w;
    } else {
      x += (x > 0.0f ? spacing : 0.0f) + w;
    }
  }
  return rows;
}

// The next footer button on the same row when it fits there, else on the next row.
void next_button_in_row(std::string_view label) {
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < button_width(label)) ImGui::NewLine();
}

float footer_height(const std::string& message, int rows) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float h = static_cast<float>(rows) * (style.ItemSpacing.y + ImGui::GetFrameHeight());
  if (!message.empty()) {
    const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    h += 2.0f * style.ItemSpacing.y + 6.0f + ImGui::CalcTextSize(message.c_str(), nullptr, false, wrap).y;
  }
  return h + style.ItemSpacing.y;
}

// The scrolling part of layout C for a script that loaded: its description, the warning of a
// script that cannot be undone, the iteration count and the parameter grid.
void draw_script_body(AppContext& ctx, scripting::LoadedScript& script, const Texts& t, float below) {
  const ScrollingBody scrolling(script.path.string(), below);
  const theme::ThemeTokens tokens = theme::tk();
  if (!script.description.empty()) {
    ImGui::TextWrapped("%s", script.description.c_str());
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (!script.undoable) {
    colored_text(tokens.warning, "\u26a0 " + t.no_undo);
    ImGui::Dummy(ImVec2(0, 4));
  }
  const scripting::LayerLists lists =
      ctx.project ? scripting::LayerLists::from_project(*ctx.project) : scripting::LayerLists{};
  if (script.iterative) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(t.iterations.c_str());
    ImGui::SameLine();
    const uint32_t lo = 1, hi = 100000;
    widgets::named_item(ImGui::DragScalar("##script_iterations", ImGuiDataType_U32, &script.iterations, 1.0f, &lo, &hi),
                        "script_iterations");
    ImGui::Dummy(ImVec2(0, 4));
  }
  const size_t rows = std::min(script.params.size(), script.values.size());
  if (rows > 0) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("script_params", 2)) {
      for (size_t i = 0; i < rows; ++i) {
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(script.params[i].label.c_str());
        ImGui::TableNextColumn();
        draw_param_widget(script.params[i], script.values[i], lists, t.none, t.map2d_note);
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 8));
  }
}

// Layout C below the row, for the chosen script; the button clicked.
Button draw_script_details(AppContext& ctx, ScriptsState& s, size_t index, const Texts& t) {
  scripting::LoadedScript& script = s.scripts[index];
  const theme::ThemeTokens tokens = theme::tk();
  Button clicked = Button::None;
  if (script.error) {
    {
      const ScrollingBody body(script.path.string(), footer_height("", button_rows({t.edit, t.new_script})));
      if (!script.description.empty()) {
        ImGui::TextWrapped("%s", script.description.c_str());
        ImGui::Dummy(ImVec2(0, 4));
      }
      colored_text(tokens.error, "\u26a0 " + *script.error);
      ImGui::Dummy(ImVec2(0, 6));
    }
    if (named_button(t.edit, "script_edit")) clicked = Button::Edit;
    next_button_in_row(t.new_script);
    if (named_button(t.new_script, "script_new")) clicked = Button::New;
    return clicked;
  }
  draw_script_body(ctx, script, t, footer_height(s.script_message, button_rows({t.run, t.edit, t.new_script})));
  ImGui::BeginDisabled(ctx.jobs.script.has_value() || ctx.jobs.world_export.has_value());
  if (named_button(t.run, "script_run")) clicked = Button::Run;
  ImGui::EndDisabled();
  next_button_in_row(t.edit);
  if (named_button(t.edit, "script_edit")) clicked = Button::Edit;
  next_button_in_row(t.new_script);
  if (named_button(t.new_script, "script_new")) clicked = Button::New;
  if (!s.script_message.empty()) {
    ImGui::Dummy(ImVec2(0, 6));
    colored_text(s.script_message_is_error ? tokens.error : tokens.success, s.script_message);
  }
  return clicked;
}

template <class T>
ParamWidget slider_or_drag(const std::string& label, bool has_range, T& v, T lo, T hi, float speed, ImGuiDataType type) {
  if (has_range) {
    widgets::named_item(ImGui::SliderScalar("##value", type, &v, &lo, &hi), label);
    return ParamWidget::Slider;
  }
  widgets::named_item(ImGui::DragScalar("##value", type, &v, speed, &lo, &hi), label);
  v = std::clamp(v, lo, hi);
  return ParamWidget::Drag;
}

ParamWidget draw_choice(const std::string& label, const kind::Choice& k, pv::Choice& v, const std::string& none) {
  const bool open = ImGui::BeginCombo("##choice", choice_text(k, v, none).c_str());
  widgets::named(widgets::last_item(), label);
  if (open) {
    for (size_t i = 0; i < k.options.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(k.options[i].c_str(), v.index == static_cast<int64_t>(i))) v.index = static_cast<int64_t>(i);
      widgets::named(widgets::last_item(), k.options[i]);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return ParamWidget::Choice;
}

ParamWidget draw_layer_choice(const std::string& label, const kind::Layer& k, pv::Layer& v,
                              const scripting::LayerLists& lists, const std::string& none) {
  const std::vector<scripting::LayerChoice> options = lists.options_for(k.pick);
  const auto matches = [&v](const scripting::LayerChoice& o) { return o.pick == v.pick && o.id == v.index; };
  const bool open = ImGui::BeginCombo("##layer", layer_text(options, v, none).c_str());
  widgets::named(widgets::last_item(), label);
  if (open) {
    for (size_t i = 0; i < options.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_label(matches(options[i]), options[i].label)) v = pv::Layer{options[i].pick, options[i].id};
      widgets::named(widgets::last_item(), options[i].label);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return ParamWidget::LayerChoice;
}

}  // namespace

std::string choice_text(const kind::Choice& k, const pv::Choice& v, const std::string& none) {
  const bool inside = v.index >= 0 && static_cast<size_t>(v.index) < k.options.size();
  return inside ? k.options[static_cast<size_t>(v.index)] : none;
}

std::string layer_text(const std::vector<scripting::LayerChoice>& options, const pv::Layer& v, const std::string& none) {
  for (const scripting::LayerChoice& o : options) {
    if (o.pick == v.pick && o.id == v.index) return o.label;
  }
  return none;
}

ParamWidget draw_param_widget(const scripting::ParamSpec& spec, scripting::ParamValue& value,
                              const scripting::LayerLists& lists, const std::string& none, const std::string& note) {
  const std::string& label = spec.label;
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (std::holds_alternative<kind::Map2d>(spec.kind)) {
    ImGui::TextDisabled("%s", note.c_str());
    return ParamWidget::Note;
  }
  if (const auto* k = std::get_if<kind::Int>(&spec.kind)) {
    auto* v = std::get_if<int64_t>(&value);
    if (!v) return ParamWidget::None;
    return slider_or_drag<int64_t>(label, k->has_range, *v, k->min, k->max, 1.0f, ImGuiDataType_S64);
  }
  if (const auto* k = std::get_if<kind::Float>(&spec.kind)) {
    auto* v = std::get_if<double>(&value);
    if (!v) return ParamWidget::None;
    return slider_or_drag<double>(label, k->has_range, *v, k->min, k->max, 0.1f, ImGuiDataType_Double);
  }
  if (std::holds_alternative<kind::Bool>(spec.kind)) {
    auto* v = std::get_if<bool>(&value);
    if (!v) return ParamWidget::None;
    widgets::named_item(ImGui::Checkbox("##value", v), label);
    return ParamWidget::Check;
  }
  if (std::holds_alternative<kind::Text>(spec.kind)) {
    auto* v = std::get_if<std::string>(&value);
    if (!v) return ParamWidget::None;
    widgets::named_item(widgets::text_field("##value", *v), label);
    return ParamWidget::TextField;
  }
  if (const auto* k = std::get_if<kind::Choice>(&spec.kind)) {
    auto* v = std::get_if<pv::Choice>(&value);
    return v ? draw_choice(label, *k, *v, none) : ParamWidget::None;
  }
  if (const auto* k = std::get_if<kind::Layer>(&spec.kind)) {
    auto* v = std::get_if<pv::Layer>(&value);
    return v ? draw_layer_choice(label, *k, *v, lists, none) : ParamWidget::None;
  }
  auto* v = std::get_if<pv::Color>(&value);
  if (!v) return ParamWidget::None;
  float rgb[3] = {v->r / 255.0f, v->g / 255.0f, v->b / 255.0f};
  if (widgets::named_item(ImGui::ColorEdit3("##value", rgb, ImGuiColorEditFlags_NoInputs), label)) {
    const auto byte = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    *v = pv::Color{byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
  }
  return ParamWidget::ColorButton;
}

void draw_scripts_panel(AppContext& ctx, ScriptsState& s, const PanelDeps& deps) {
  const Texts t = Texts::from(ctx.locale);
  if (ctx.jobs.script) {
    draw_progress(s, *ctx.jobs.script, t);
    return;
  }
  if (s.scripts.empty()) {
    ImGui::TextDisabled("%s", t.empty.c_str());
    ImGui::Dummy(ImVec2(0, 6));
    if (named_button(t.new_script, "script_new")) s.editor_request = ScriptEditorRequest{};
    return;
  }
  draw_script_row(ctx, s, deps, t);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Separator();
  if (!s.selected_script || *s.selected_script >= s.scripts.size()) return;
  const size_t index = *s.selected_script;
  switch (draw_script_details(ctx, s, index, t)) {
    case Button::Run: run_selected_script_async(ctx, s, deps.runs, index); break;
    case Button::Edit: s.editor_request = ScriptEditorRequest{ScriptEditorRequest::Kind::Edit, index}; break;
    case Button::New: s.editor_request = ScriptEditorRequest{}; break;
    case Button::None: break;
  }
}

}  // namespace quarrend::app::scripts_panel

// The rows of a Script node: the script picker and its warnings, a row per declared input, the
// pass count, Run or the pass counter with Pause/Resume, Step and Stop, and whether the stored
// results are fresh. The rows only raise requests; the body editor hands them to the Scripts tab's
// machinery (scripts_panel/script_nodes.hpp), which carries them out.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/body/body_rows_shared.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::nodes_panel {

namespace {

using L = BodyLabel;
namespace si = core::script_input;

void colored_label(uint32_t color, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

ScriptLayerLists script_lists(const RowContext& rc) {
  const LayerLists& l = rc.lists;
  U8Entries annotations;
  for (auto& [ref, name] : project_layer_choices(nullptr, core::LayerCat::Annotation)) {
    annotations.emplace_back(ref.index, std::move(name));
  }
  return {l.materials, l.covers, l.biomes, l.objects, l.resources, l.features, l.combined, std::move(annotations)};
}

void layer_row(RowContext& rc, si::Layer& layer) {
  const std::vector<ScriptLayerOption> options = script_layer_options(layer.pick, script_lists(rc));
  const auto chosen = std::find_if(options.begin(), options.end(), [&](const ScriptLayerOption& o) {
    return o.pick == layer.chosen && o.index == layer.value;
  });
  const std::string closed = chosen == options.end() ? std::string("-") : chosen->label;
  rc.req.changed |= body_combo(rc.area, "nslayer", rc.node, closed, [&] {
    bool clicked = false;
    for (size_t k = 0; k < options.size(); ++k) {
      ImGui::PushID(static_cast<int>(k));
      const bool selected = options[k].pick == layer.chosen && options[k].index == layer.value;
      if (widgets::named_item(ImGui::Selectable(options[k].label.c_str(), selected), options[k].label)) {
        layer.chosen = options[k].pick;
        layer.value = options[k].index;
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
}

void choice_row(RowContext& rc, si::Choice& choice) {
  const std::string closed = choice.value < choice.options.size() ? choice.options[choice.value] : std::string();
  rc.req.changed |= body_combo(rc.area, "nschoice", rc.node, closed, [&] {
    bool clicked = false;
    for (size_t k = 0; k < choice.options.size(); ++k) {
      ImGui::PushID(static_cast<int>(k));
      uint64_t picked = choice.value;
      if (widgets::toggle_value(picked, uint64_t{k}, choice.options[k]).clicked) {
        choice.value = k;
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
}

void input_row(RowContext& rc, core::ScriptInput& in) {
  const std::string& label = in.label;
  if (auto* i = std::get_if<si::Int>(&in.kind)) {
    if (i->has_range) {
      rc.req.changed |= labeled_slider(rc.area, label, [&] {
        return ImGui::SliderScalar("##v", ImGuiDataType_S64, &i->value, &i->min, &i->max, "%lld");
      });
    } else {
      rc.req.changed |= drag_row(rc, label, [&] {
        return ImGui::DragScalar("##v", ImGuiDataType_S64, &i->value, 0.25f, &i->min, &i->max, "%lld");
      });
    }
  } else if (auto* f = std::get_if<si::Float>(&in.kind)) {
    if (f->has_range) {
      rc.req.changed |= labeled_slider(rc.area, label, [&] {
        return ImGui::SliderScalar("##v", ImGuiDataType_Double, &f->value, &f->min, &f->max, "%.3f");
      });
    } else {
      rc.req.changed |= drag_row(rc, label, [&] {
        return ImGui::DragScalar("##v", ImGuiDataType_Double, &f->value, 0.1f, &f->min, &f->max, "%.3f");
      });
    }
  } else if (auto* c = std::get_if<si::Color>(&in.kind)) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine();
    const float side = ImGui::GetFrameHeight();
    rc.req.changed |= color_button(rc, "nscolor", c->value, ImVec2(side, side));
  } else if (auto* m = std::get_if<si::Material>(&in.kind)) {
    layer_picker(rc, "nsmat", m->value, rc.lists.materials);
  } else if (auto* b = std::get_if<si::Bool>(&in.kind)) {
    rc.req.changed |= named_checkbox(label, b->value);
  } else if (auto* t = std::get_if<si::Text>(&in.kind)) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 16.0f * rc.area.s));
    rc.req.changed |= widgets::named_item(ImGui::InputText("##v", &t->value), label);
  } else if (auto* ch = std::get_if<si::Choice>(&in.kind)) {
    choice_row(rc, *ch);
  } else if (auto* l = std::get_if<si::Layer>(&in.kind)) {
    layer_row(rc, *l);
  }
}

// A button on the line when it still fits beside what the line holds, else at the start of the
// next: the longer languages' labels ("Einzelschritt", "Stoppen") are never cut by the body's
// edge nor pushed past it.
bool flowing_button(const std::string& label) {
  ImGui::SameLine();
  const float width = ImGui::CalcTextSize(label.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
  return widgets::named_item(ImGui::Button(label.c_str()), label);
}

void run_controls(RowContext& rc, const ScriptNodeState& st, const core::kinds::Script& node) {
  using PR = ScriptRequests::PauseResume;
  if (st.progress) {
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%u/%u", st.progress->pass, st.progress->passes);
    if (flowing_button(rc.v.label(st.progress->paused ? L::IterResume : L::IterPause))) {
      rc.req.script.pause_resume = st.progress->paused ? PR::Resume : PR::Pause;
    }
    if (flowing_button(rc.v.label(L::IterStep))) rc.req.script.step = true;
    if (flowing_button(rc.v.label(L::IterStop))) rc.req.script.stop = true;
    return;
  }
  ImGui::BeginDisabled(st.busy || node.file.empty() || !st.found);
  const std::string& run = rc.v.label(L::ScriptRun);
  if (widgets::named_item(ImGui::Button(run.c_str()), run)) rc.req.script.run = true;
  ImGui::EndDisabled();
}

}  // namespace

void script_input_rows(RowContext& rc, core::kinds::Script& node) {
  size_t port = 0;
  for (size_t i = 0; i < node.inputs.size(); ++i) {
    core::ScriptInput& in = node.inputs[i];
    if (in.is_port() && rc.v.is_wired(port++)) continue;
    ImGui::PushID(static_cast<int>(i));
    input_row(rc, in);
    ImGui::PopID();
  }
}

void script_rows(RowContext& rc, core::kinds::Script& node) {
  static const ScriptNodeState kNoScripts;
  const ScriptNodeState& st = rc.v.script ? *rc.v.script : kNoScripts;
  const theme::ThemeTokens tokens = theme::tk();
  const std::string shown = node.file.empty() ? rc.v.label(L::ScriptPick) : node.name.empty() ? node.file : node.name;
  rc.req.changed |= body_combo(rc.area, "nscript", rc.node, shown, [&] {
    bool clicked = false;
    for (size_t k = 0; k < st.choices.size(); ++k) {
      const ScriptChoice& choice = st.choices[k];
      ImGui::PushID(static_cast<int>(k));
      if (widgets::named_item(ImGui::Selectable(choice.name.c_str(), choice.file == node.file), choice.name)) {
        node.file = choice.file;
        node.name = choice.name;
        rc.req.script.sync = true;
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
  if (!node.file.empty() && !st.found) colored_label(tokens.error.u32(), rc.v.label(L::ScriptMissing));
  if (st.not_undoable) colored_label(tokens.warning.u32(), "\u26a0 " + rc.v.label(L::NoUndo));
  ImGui::Separator();
  script_input_rows(rc, node);
  ImGui::Separator();
  if (st.iterative) {
    rc.req.changed |= drag_row(rc, rc.v.label(L::Iterations), [&] {
      static constexpr uint32_t kLo = 1, kHi = 100000;
      return ImGui::DragScalar("##iter", ImGuiDataType_U32, &node.iterations, 0.25f, &kLo, &kHi, "%u");
    });
  }
  run_controls(rc, st, node);
  if (node.outputs.empty()) return;
  switch (st.result) {
    case ScriptResultState::Fresh: break;
    case ScriptResultState::Stale: colored_label(tokens.warning.u32(), "\u26a0 " + rc.v.label(L::ScriptStale)); break;
    case ScriptResultState::NeverRun: ImGui::TextDisabled("%s", rc.v.label(L::ScriptNeverRun).c_str()); break;
  }
}

}  // namespace quarrend::app::nodes_panel

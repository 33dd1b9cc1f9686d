// The copy popup's window.
#include "app/map_tools/copy_paste/copy_popup_draw.hpp"

#include <imgui.h>

#include "app/map_tools/select_tool/select_tool.hpp"
#include "app/map_tools/copy_model/copy_state.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::selection {

void draw_copy_popup(CopyPasteState& tools, AppContext& ctx) {
  if (!tools.clipboard_popup || !ctx.project) return;
  ClipboardState& state = *tools.clipboard_popup;
  ClipboardPopupInput in;
  ImGui::SetNextWindowPos(ImVec2(state.screen_x, state.screen_y), ImGuiCond_Always);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  bool hovered = false;
  if (ImGui::Begin("##copy_popup", nullptr, flags)) {
    ImGui::TextDisabled("%s", ctx.locale.get("clipboard.multi_hint").str().c_str());
    for (size_t i = 0; i < state.entries.size(); ++i) {
      const core::ClipboardPopupEntry& e = state.entries[i];
      ImGui::PushID(static_cast<int>(i));
      ImGui::ColorButton("##swatch", ImVec4(e.color[0] / 255.0f, e.color[1] / 255.0f, e.color[2] / 255.0f, 1.0f),
                         ImGuiColorEditFlags_NoTooltip, ImVec2(12, 12));
      ImGui::SameLine();
      const bool marked = i < state.marks.size() && state.marks[i];
      if (widgets::named_item(ImGui::Selectable(e.label.c_str(), marked), e.label)) {
        in.clicked_entry = i;
        in.ctrl = ImGui::GetIO().KeyCtrl;
      }
      ImGui::PopID();
    }
    if (const auto label = clipboard_copy_button(state, ctx.locale.get("clipboard.copy_checked").view())) {
      in.copy_clicked = ImGui::Button(label->c_str());
    }
    hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem | ImGuiHoveredFlags_ChildWindows);
  }
  ImGui::End();
  in.clicked_outside = !hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right));
  const ClipboardPopupOutcome out = clipboard_popup_frame(state, in);
  if (out.kind == ClipboardPopupOutcome::Kind::Stay) return;
  tools.clipboard_popup.reset();
  if (out.kind != ClipboardPopupOutcome::Kind::Copy || ctx.selection.empty()) return;
  // A whole-map write leaves the map half written until its last share: a copy then would hold
  // cells of both states.
  if (ctx.jobs.map_write) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  const auto b = selection_bounds(ctx);
  ClipboardCopy copy = clipboard_copy(*ctx.project, core::CellRect{b->min_x, b->min_z, b->max_x, b->max_z},
                                      *ctx.selection.mask, out.to_copy);
  tools.content.clipboard = std::move(copy.data);
  ImGui::SetClipboardText(copy.system_text.c_str());
  ctx.set_status(ctx.locale.get("clipboard.copied").str());
}

}  // namespace quarrend::app::selection

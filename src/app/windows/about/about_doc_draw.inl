// Drawing the About documents' operations (included by about_doc.hpp).
#pragma once

#include <imgui.h>

#include "app/kit/theme/theme.hpp"

namespace quarrend::app::dialogs {

template <class OpenLink>
void draw_doc(const std::vector<DocOp>& ops, OpenLink&& open_link) {
  bool in_row = false;
  bool first_in_row = true;
  const auto place = [&](float width) {
    if (!in_row) return;
    if (!first_in_row) {
      // Items of a row follow without spacing and wrap at the right edge.
      ImGui::SameLine(0.0f, 0.0f);
      if (ImGui::GetCursorPosX() + width > ImGui::GetContentRegionMax().x) ImGui::NewLine();
    }
    first_in_row = false;
  };
  for (const DocOp& op : ops) {
    switch (op.kind) {
      case DocOp::Kind::Gap:
        ImGui::Dummy(ImVec2(0.0f, op.size));
        break;
      case DocOp::Kind::Heading: {
        const float scale = op.size / ImGui::GetFontSize();
        ImGui::SetWindowFontScale(scale);
        ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().text_strong.vec4());
        ImGui::TextUnformatted(op.text.c_str());
        ImGui::PopStyleColor();
        ImGui::SetWindowFontScale(1.0f);
        break;
      }
      case DocOp::Kind::RowBegin:
        in_row = true;
        first_in_row = true;
        break;
      case DocOp::Kind::RowEnd:
        in_row = false;
        break;
      case DocOp::Kind::Label:
        place(ImGui::CalcTextSize(op.text.c_str()).x);
        ImGui::TextUnformatted(op.text.c_str());
        break;
      case DocOp::Kind::Code:
        ImGui::PushFont(theme::font_of(theme::TextStyleId::Monospace));
        place(ImGui::CalcTextSize(op.text.c_str()).x);
        ImGui::TextUnformatted(op.text.c_str());
        ImGui::PopFont();
        break;
      case DocOp::Kind::Link: {
        place(ImGui::CalcTextSize(op.text.c_str()).x);
        ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().accent.vec4());
        ImGui::TextUnformatted(op.text.c_str());
        ImGui::PopStyleColor();
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsItemClicked()) open_link(op.target);
        break;
      }
    }
  }
}

}  // namespace quarrend::app::dialogs

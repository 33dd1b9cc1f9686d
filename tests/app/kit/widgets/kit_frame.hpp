// Frames for the widget tests: one window at a fixed place, a pointer to move and press, and the
// draw list of the frame to look at.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>

#include "support/gui_harness.hpp"

namespace quarrend::app::widgets::test_kit {

// The box the vertices of `texture` span in the last frame's draw data; none when it was not drawn.
inline std::optional<ImRect> image_box(ImTextureID texture) {
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) return std::nullopt;
  std::optional<ImRect> box;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.TextureId != texture || cmd.UserCallback != nullptr) continue;
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
        if (!box) box = ImRect(v.pos, v.pos);
        box->Add(v.pos);
      }
    }
  }
  return box;
}

// Whether any vertex of the last frame has exactly this colour.
inline bool painted(ImU32 color) {
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) return false;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col == color) return true;
    }
  }
  return false;
}

struct KitFrame {
  explicit KitFrame(float scale = 1.0f) : gui(scale) {}

  // One frame drawing `body` inside a plain window, the pointer at `pointer` with the primary
  // button `down`.
  void frame(const std::function<void()>& body, ImVec2 pointer = ImVec2(-1, -1), bool down = false) {
    gui.io().MousePos = pointer;
    gui.io().MouseDown[0] = down;
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("Kit", nullptr, ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    gui.end_frame();
  }

  // A click at `at`: hover, press, release (the body runs in each frame).
  void click(const std::function<void()>& body, ImVec2 at) {
    frame(body, at, false);
    frame(body, at, true);
    frame(body, at, false);
  }

  quarrend::test::HeadlessGui gui;
};

inline ImVec2 centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }

}  // namespace quarrend::app::widgets::test_kit

// A GUI without window or GPU for tests: an ImGui context with no backend, a display size, a
// delta time, the theme's fonts baked into a built atlas whose texture lives in a null texture
// store. Frames run exactly as in the window, so everything above the toolkit layer can be
// driven by feeding ImGui's input fields between new_frame and end_frame.
#pragma once

#include <imgui.h>

#include <memory>
#include <string_view>

#include "app/kit/theme/theme.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::test {

class HeadlessGui {
 public:
  // Creates the context (made current) and applies the theme of that name at the scale.
  explicit HeadlessGui(float scale = 1.0f, std::string_view theme_name = "dark", ImVec2 display = {1280, 800});
  ~HeadlessGui();
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  // Starts a frame `dt` seconds after the last one; the font atlas is uploaded again to the
  // null store when the theme rebuilt it.
  void new_frame(float dt = 1.0f / 60.0f);
  // Ends the frame and builds its draw data.
  void end_frame();

  ImGuiIO& io() { return ImGui::GetIO(); }
  ImGuiContext* context() const { return context_; }
  app::theme::ThemeState& theme() { return theme_; }
  render::UiTextureStore& textures() { return *textures_; }
  float scale() const { return scale_; }
  void set_scale(float scale) { scale_ = scale; }

 private:
  void upload_atlas();

  ImGuiContext* context_ = nullptr;
  std::unique_ptr<render::UiTextureStore> textures_;
  app::theme::ThemeState theme_;
  float scale_ = 1.0f;
  uint64_t uploaded_fonts_ = 0;
};

}  // namespace quarrend::test

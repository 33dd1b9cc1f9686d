// The headless GUI of the tests.
#include "support/gui_harness.hpp"

#include <cassert>

namespace quarrend::test {

HeadlessGui::HeadlessGui(float scale, std::string_view theme_name, ImVec2 display)
    : textures_(render::make_null_texture_store()), scale_(scale) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = display;
  io.DeltaTime = 1.0f / 60.0f;
  app::theme::apply(theme_, theme_name, scale, std::nullopt);
  upload_atlas();
}

HeadlessGui::~HeadlessGui() {
  ImGui::SetCurrentContext(context_);
  ImGui::DestroyContext(context_);
}

void HeadlessGui::upload_atlas() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  auto texture = textures_->set("imgui.font_atlas", static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                {pixels, bytes}, render::TextureFilter::Linear);
  assert(texture.has_value() && "the font atlas fits the null store");
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(texture->id));
  uploaded_fonts_ = theme_.fonts.generation();
}

void HeadlessGui::new_frame(float dt) {
  ImGui::SetCurrentContext(context_);
  io().DeltaTime = dt;
  app::theme::sync(theme_, scale_, std::nullopt);
  if (theme_.fonts.generation() != uploaded_fonts_) upload_atlas();
  ImGui::NewFrame();
}

void HeadlessGui::end_frame() { ImGui::Render(); }

}  // namespace quarrend::test

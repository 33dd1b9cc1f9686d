// The About window (about_window.hpp).
#include "app/windows/about/about_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/windows/about/about_doc.hpp"
#include "app/kit/platform/icon.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "app/kit/theme/embedded.hpp"
#include "core/platform/version.hpp"

namespace quarrend::app::about {

namespace {

// The logo's box, a power of two: its texture is of the same kind as the interface's other
// first-frame images (see widgets::raster_side), so a software rasterizer needs no program more.
constexpr uint32_t kLogoSide = 128;

// The picture centred on a transparent square of `side` pixels (its sides at most `side`).
platform::IconImage centred_on_square(const platform::IconImage& picture, uint32_t side) {
  platform::IconImage square{side, side, std::vector<uint8_t>(size_t{side} * side * 4, 0)};
  const uint32_t x0 = (side - picture.width) / 2, y0 = (side - picture.height) / 2;
  for (uint32_t y = 0; y < picture.height; ++y) {
    const size_t from = size_t{y} * picture.width * 4, to = (size_t{y0 + y} * side + x0) * 4;
    std::copy_n(picture.rgba.begin() + static_cast<ptrdiff_t>(from), size_t{picture.width} * 4,
                square.rgba.begin() + static_cast<ptrdiff_t>(to));
  }
  return square;
}

}  // namespace

std::optional<render::UiTexture> load_logo(AppHost& host) {
  const std::optional<platform::IconImage> drawn = platform::rasterize_svg(embedded::app_icon_svg(), kLogoSide);
  if (!drawn) return std::nullopt;
  // On a square, it keeps its proportions where it is drawn square (the window's header).
  const platform::IconImage logo = centred_on_square(*drawn, kLogoSide);
  auto texture = host.textures().set("about_logo", logo.width, logo.height, logo.rgba, render::TextureFilter::Linear);
  if (!texture) return std::nullopt;
  return *texture;
}

void note_changelog_seen(AppContext& ctx, bool update_busy) {
  if (update_busy || ctx.options.last_changelog_version == core::kVersion) return;
  ctx.options.last_changelog_version = std::string(core::kVersion);
  ctx.options.save();
}

bool draw_window(AboutPage& page, std::optional<render::UiTexture>& logo, AppContext& ctx, AppHost& host) {
  if (!logo) logo = load_logo(host);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 250.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 200.0f),
                          ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500.0f, 450.0f), ImGuiCond_FirstUseEver);
  bool open = true;
  const std::string title = ctx.locale.get("menu.about").str() + "###about";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    if (logo) {
      ImGui::Image(reinterpret_cast<ImTextureID>(logo->id), ImVec2(64.0f, 64.0f));
      ImGui::SameLine();
    }
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.3f);
    ImGui::Text("Quarrend v%s", std::string(core::kVersion).c_str());
    ImGui::SetWindowFontScale(1.0f);
    ImGui::TextUnformatted(ctx.locale.get("menu.about_subtitle").str().c_str());
    ImGui::EndGroup();
    ImGui::Separator();
    if (ImGui::Selectable("Credits", page == AboutPage::Credits, 0, ImVec2(90.0f, 0))) page = AboutPage::Credits;
    ImGui::SameLine();
    if (ImGui::Selectable("Changelog", page == AboutPage::Changelog, 0, ImVec2(90.0f, 0))) page = AboutPage::Changelog;
    ImGui::Separator();
    if (ImGui::BeginChild("about_scroll")) {
      const std::string doc = page == AboutPage::Credits ? startup::load_about(ctx.locale.lang)
                                                         : startup::load_changelog(ctx.locale.lang);
      std::vector<dialogs::DocOp> ops;
      dialogs::render_changelog(ops, doc);
      dialogs::draw_doc(ops, [&ctx](const std::string& target) { (void)ctx.services->open_with_desktop(target); });
    }
    ImGui::EndChild();
  }
  ImGui::End();
  return !open;
}

}  // namespace quarrend::app::about

// The start screen: illustration on the left, title, version, the two project buttons and up to
// two recent-project cards on the right. Shown once per run; a choice, Escape or a press outside
// closes it.
//
// Sections: loading · painting helpers · the window · closing.
#include "app/kit/splash/splash_screen.hpp"

#include "app/kit/splash/splash.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>

#include "app/kit/theme/theme.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/platform/version.hpp"
#include "core/text/utf8.hpp"
#include "io/image/decode.hpp"
#include "io/project_file/project_load.hpp"

namespace quarrend::app::splash {
namespace {

constexpr float kW = 940.0f;
constexpr float kH = 600.013f;
constexpr float kRounding = 14.0f;
// How often a frame looks for the picture while the worker makes it.
constexpr auto kPicturePoll = std::chrono::milliseconds(20);

theme::Color32 pair(bool dark, theme::Color32 d, theme::Color32 l) { return dark ? d : l; }

struct Pairs {
  theme::Color32 background, line, card, card_hover;
};

Pairs pairs(bool dark) {
  return {pair(dark, {0x14, 0x19, 0x20}, {0xE8, 0xEB, 0xF0}), pair(dark, {0x29, 0x30, 0x37}, {0xCB, 0xD1, 0xD9}),
          pair(dark, {0x16, 0x1C, 0x23}, {0xF3, 0xF5, 0xF8}), pair(dark, {0x1E, 0x25, 0x2E}, {0xFA, 0xFB, 0xFD})};
}

std::optional<render::UiTexture> upload(AppHost& host, const std::string& name, const core::image::Rgba8Image& img) {
  auto tex = host.textures().set(name, img.width, img.height, img.pixels, render::TextureFilter::Linear);
  if (!tex) return std::nullopt;
  return *tex;
}

}  // namespace

// ---- loading ---------------------------------------------------------------------------------------

void load_image(SplashState& state, AppHost& host, const LogoSource& logo) {
  if (state.picture_settled) return;
  if (!state.picture_job.running()) {
    std::vector<std::filesystem::path> files;
    if (const std::optional<std::filesystem::path> dir = core::app_dirs::app_data_dir())
      files.push_back(*dir / "splash.png");
    files.emplace_back("assets/splash.png");
    const float s = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    const double width = 564.0 * s, height = kH * s;
    state.picture_job = Job<core::image::Rgba8Image>::start(
        [files = std::move(files), builtin = state.builtin, width,
         height](io::Progress&) -> Result<core::image::Rgba8Image> {
          std::optional<core::image::Rgba8Image> picture;
          for (const std::filesystem::path& f : files) {
            auto decoded = io::image::decode_rgba8_file(f);
            if (decoded) {
              picture = std::move(decoded).value();
              break;
            }
          }
          if (!picture && builtin) picture = builtin();
          if (!picture) return Error::other("no start-screen picture");
          return fit_cover(*picture, width, height);
        });
  }
  if (!state.picture_job.finished() || state.picture_held) {
    host.request_repaint_after(kPicturePoll);
    return;
  }
  JobOutcome<core::image::Rgba8Image> outcome = state.picture_job.join();
  state.picture_settled = true;
  if (const auto* picture = std::get_if<core::image::Rgba8Image>(&outcome)) {
    state.image = upload(host, "splash_image", *picture);
  }
  if (!state.image) state.image = logo();
}

std::vector<SplashRecent> load_recents(const AppContext& ctx, AppHost& host) {
  std::vector<SplashRecent> cards;
  for (const std::string& stored : ctx.options.recent_files) {
    if (cards.size() == 2) break;
    const std::filesystem::path path(stored);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec) continue;
    SplashRecent card;
    card.path = path;
    card.name = utf8::lossy(path.stem().string());
    card.folder = utf8::lossy(path.parent_path().string());
    auto preview = io::read_project_preview(path);
    if (preview && preview->preview) {
      if (auto img = io::image::decode_rgba8(*preview->preview)) {
        const std::string name = "splash_recent_" + std::to_string(cards.size());
        if (upload(host, name, *img)) card.preview = name;
      }
    }
    card.modified = preview && preview->save_time ? preview->save_time : splash::file_modified_unix(path);
    cards.push_back(std::move(card));
  }
  return cards;
}

// ---- the window ------------------------------------------------------------------------------------

namespace {

// The card, button and link drawing of one frame; collects the choice.
struct SplashPainter {
  SplashState& state;
  AppContext& ctx;
  const theme::ThemeTokens& t;
  const Pairs& p;
  std::optional<SplashAction> choice;

  bool action_button(const char* id, const std::string& label, bool primary, bool plus_icon) {
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    const ImVec2 box(size.x + 78.0f, std::max(size.y, 18.0f) + 26.0f);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, box);
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + box.x, pos.y + box.y);
    const theme::Color32 fill = primary ? (held ? t.accent_pressed : hovered ? t.accent_hover : t.accent)
                                        : (hovered ? p.card_hover : p.card);
    dl->AddRectFilled(pos, max, fill.u32(), 9.0f);
    if (!primary) dl->AddRect(pos, max, (hovered ? t.accent : p.line).u32(), 9.0f, 0, 1.0f);
    const ImU32 ink = (primary ? t.on_accent : t.text).u32();
    const ImVec2 icon(pos.x + 24.0f, pos.y + (box.y - 18.0f) * 0.5f);
    if (plus_icon) {
      dl->AddLine(ImVec2(icon.x + 9, icon.y + 3.75f), ImVec2(icon.x + 9, icon.y + 14.25f), ink, 2.0f);
      dl->AddLine(ImVec2(icon.x + 3.75f, icon.y + 9), ImVec2(icon.x + 14.25f, icon.y + 9), ink, 2.0f);
    } else {
      dl->AddRect(ImVec2(icon.x + 1.5f, icon.y + 4.0f), ImVec2(icon.x + 16.5f, icon.y + 15.0f), ink, 2.0f, 0, 1.5f);
      dl->AddLine(ImVec2(icon.x + 1.5f, icon.y + 4.0f), ImVec2(icon.x + 7.0f, icon.y + 4.0f), ink, 2.5f);
    }
    dl->AddText(ImVec2(icon.x + 30.0f, pos.y + (box.y - size.y) * 0.5f), ink, label.c_str());
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
  }

  void card(const SplashRecent& c, size_t index, AppHost& host) {
    constexpr float kCw = 216.15f, kCh = 226.013f, kPreview = 134.013f;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 max(pos.x + kCw, pos.y + kCh);
    ImGui::PushID(static_cast<int>(index));
    const ImVec2 menu_centre(max.x - 20.0f, max.y - 22.0f);
    // The menu button lies on top of the card: it is tested first.
    ImGui::SetCursorScreenPos(ImVec2(menu_centre.x - 13.0f, menu_centre.y - 11.0f));
    const std::string menu_id = "splash_card_menu" + c.path.string();
    const bool menu_click = ImGui::InvisibleButton(menu_id.c_str(), ImVec2(26.0f, 22.0f));
    const bool menu_hover = ImGui::IsItemHovered();
    ImGui::SetCursorScreenPos(pos);
    ImGui::SetItemAllowOverlap();
    const bool clicked = ImGui::InvisibleButton("card", ImVec2(kCw, kCh)) && !menu_hover;
    const bool hovered = ImGui::IsItemHovered() || menu_hover;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(pos, max, (hovered ? p.card_hover : p.card).u32(), 10.0f);
    const ImVec2 pmax(max.x, pos.y + kPreview);
    std::optional<render::UiTexture> tex = c.preview ? host.textures().find(*c.preview) : std::nullopt;
    if (tex) {
      dl->AddImageRounded(reinterpret_cast<ImTextureID>(tex->id), pos, pmax, ImVec2(0, 0), ImVec2(1, 1),
                          IM_COL32_WHITE, 10.0f, ImDrawFlags_RoundCornersTop);
    } else {
      dl->AddRectFilled(pos, pmax, p.background.u32(), 10.0f, ImDrawFlags_RoundCornersTop);
      const std::string none = ctx.locale.get("splash.no_preview").str();
      const ImVec2 ns = ImGui::CalcTextSize(none.c_str());
      dl->AddText(ImVec2(pos.x + (kCw - ns.x) * 0.5f, pos.y + (kPreview - ns.y) * 0.5f), t.text_muted.u32(), none.c_str());
    }
    dl->PushClipRect(ImVec2(pos.x + 2, pos.y + 2), ImVec2(max.x - 2, max.y - 2), true);
    const auto measure = [](std::string_view s) { return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x; };
    const float x = pos.x + 14.0f;
    dl->AddText(ImVec2(x, pmax.y + 16.0f), t.text_strong.u32(), splash::elide_start(c.name, kCw - 28.0f, measure).c_str());
    dl->AddText(ImVec2(x, pmax.y + 40.0f), t.text_muted.u32(), splash::elide_start(c.folder, kCw - 28.0f, measure).c_str());
    const ImVec2 clock(pos.x + 20.0f, max.y - 22.0f);
    dl->AddCircle(clock, 6.0f, t.text_muted.u32(), 16, 1.1f);
    dl->AddLine(clock, ImVec2(clock.x, clock.y - 3.72f), t.text_muted.u32(), 1.1f);
    dl->AddLine(clock, ImVec2(clock.x + 3.0f, clock.y), t.text_muted.u32(), 1.1f);
    const uint64_t now = ctx.services->unix_seconds().value_or(0);
    const std::string date = date_text(c.modified, now, ctx.locale);
    dl->AddText(ImVec2(pos.x + 34.0f, clock.y - ImGui::GetFontSize() * 0.5f), t.text_muted.u32(), date.c_str());
    if (menu_hover) dl->AddRectFilled(ImVec2(menu_centre.x - 13, menu_centre.y - 11), ImVec2(menu_centre.x + 13, menu_centre.y + 11), p.line.u32(), 6.0f);
    for (float dx : {-5.0f, 0.0f, 5.0f}) dl->AddCircleFilled(ImVec2(menu_centre.x + dx, menu_centre.y), 1.5f, t.text_muted.u32());
    dl->PopClipRect();
    dl->AddRect(pos, max, (hovered ? t.accent : p.line).u32(), 10.0f, 0, 1.0f);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

    if (clicked) choice = splash_action::OpenRecent{c.path};
    if (menu_click) ImGui::OpenPopup("card_menu");
    ImGui::SetNextWindowSizeConstraints(ImVec2(180.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::BeginPopup("card_menu")) {
      state.menu_open = true;
      if (ImGui::Selectable(ctx.locale.get("splash.card_open").str().c_str())) choice = splash_action::OpenRecent{c.path};
      if (ImGui::Selectable(ctx.locale.get("splash.card_reveal").str().c_str())) choice = splash_action::RevealInFolder{c.path};
      if (ImGui::Selectable(ctx.locale.get("splash.card_forget").str().c_str())) choice = splash_action::ForgetRecent{c.path};
      ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::SetCursorScreenPos(ImVec2(max.x + 16.0f, pos.y));
  }
};

}  // namespace

Frame draw_window(SplashState& state, AppContext& ctx, AppHost& host, bool update_busy, const LogoSource& logo) {
  if (!state.show) return {};
  if (!state.image) load_image(state, host, logo);
  const std::optional<render::UiTexture> about_logo = logo();
  if (!state.recents) state.recents = load_recents(ctx, host);
  const bool menu_was_open = std::exchange(state.menu_open, false);

  const theme::ThemeTokens t = theme::tk();
  const Pairs p = pairs(host.dark_theme());
  SplashPainter painter{state, ctx, t, p, std::nullopt};
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 origin(vp->Pos.x + (vp->Size.x - kW) * 0.5f, vp->Pos.y + (vp->Size.y - kH) * 0.5f);
  ImGui::SetNextWindowPos(origin);
  ImGui::SetNextWindowSize(ImVec2(kW, kH));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, kRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, p.background.vec4());
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  const bool shown = ImGui::Begin("splash_screen", nullptr, kFlags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  // Where the window hides what lies under it: only where its background is opaque.
  const bool opaque = p.background.a == 255 && ImGui::GetStyle().Alpha >= 1.0f;
  state.drawn_at = shown && opaque ? std::optional<Box>(Box{origin.x, origin.y, origin.x + kW, origin.y + kH}) : std::nullopt;
  // The drop shadow, in the layer behind every window; around the window only when the window
  // paints its inside.
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  const auto shadow = [&] {
    for (int i = 12; i > 0; --i) {
      const float grow = 48.0f * i / 12.0f;
      bg->AddRectFilled(ImVec2(origin.x - grow * 0.5f, origin.y + 14.0f - grow * 0.5f),
                        ImVec2(origin.x + kW + grow * 0.5f, origin.y + 14.0f + kH + grow * 0.5f),
                        IM_COL32(0, 0, 0, 140 / 12), 14.0f + grow * 0.5f);
    }
  };
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const std::vector<Box> bands =
      shown && scale.x == scale.y
          ? shadow_bands({origin.x, origin.y, origin.x + kW, origin.y + kH}, kRounding,
                         {vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}, scale.x)
          : std::vector<Box>{};
  if (bands.empty()) shadow();
  for (const Box& b : bands) {
    bg->PushClipRect(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), true);
    shadow();
    bg->PopClipRect();
  }
  if (shown) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 ill_max(origin.x + 0.6f * kW, origin.y + kH);
    dl->AddRectFilled(origin, ill_max, p.background.u32(), 14.0f, ImDrawFlags_RoundCornersLeft);
    if (state.image && state.image->width > 0 && state.image->height > 0) {
      const float rw = ill_max.x - origin.x, rh = ill_max.y - origin.y;
      const float s = std::max(rw / state.image->width, rh / state.image->height);
      const ImVec2 uv_size(rw / (s * state.image->width), rh / (s * state.image->height));
      const ImVec2 uv0((1 - uv_size.x) * 0.5f, (1 - uv_size.y) * 0.5f);
      dl->AddImageRounded(reinterpret_cast<ImTextureID>(state.image->id), origin, ill_max, uv0,
                          ImVec2(uv0.x + uv_size.x, uv0.y + uv_size.y), IM_COL32_WHITE, 14.0f, ImDrawFlags_RoundCornersLeft);
    }
    // The fade: 65 columns from transparent to the background colour.
    const float fx0 = origin.x + 0.2f * kW, fw = 0.4f * kW;
    for (int i = 0; i < 64; ++i) {
      const float t0 = i / 64.0f, t1 = (i + 1) / 64.0f;
      const auto col = [&](float tt) {
        const float f = splash::fade_factor(tt);
        theme::Color32 c = p.background;
        c.a = static_cast<uint8_t>(std::clamp(255.0f * f + 0.5f, 0.0f, 255.0f));
        return c.u32();
      };
      dl->AddRectFilledMultiColor(ImVec2(fx0 + t0 * fw, origin.y), ImVec2(fx0 + t1 * fw, origin.y + kH), col(t0), col(t1),
                                  col(t1), col(t0));
    }

    const float cx = origin.x + 0.455f * kW + 32.0f;
    ImGui::SetCursorScreenPos(ImVec2(cx, origin.y + 68.0f));
    ImGui::BeginGroup();
    // Header: logo, title, version capsule and the changelog link.
    if (about_logo) {
      const float s = std::min(76.0f / about_logo->width, 76.0f / about_logo->height);
      const ImVec2 size(about_logo->width * s, about_logo->height * s);
      const ImVec2 c(cx + 38.0f, origin.y + 68.0f + 38.0f);
      dl->AddImage(reinterpret_cast<ImTextureID>(about_logo->id), ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f),
                   ImVec2(c.x + size.x * 0.5f, c.y + size.y * 0.5f));
    }
    const float title_size = 38.0f;
    dl->AddText(ImGui::GetFont(), title_size, ImVec2(cx + 88.0f, origin.y + 68.0f), t.text_strong.u32(), "Quarrend");
    const bool is_new = !update_busy && ctx.options.last_changelog_version != core::kVersion;
    const std::string version =
        is_new ? ctx.locale.getf("splash.version_new", {core::kVersion}) : std::string("v").append(core::kVersion);
    const ImVec2 vs = ImGui::CalcTextSize(version.c_str());
    const ImVec2 pill(cx + 88.0f, origin.y + 68.0f + title_size + 6.0f);
    const ImVec2 pill_max(pill.x + vs.x + 22.0f, pill.y + vs.y + 10.0f);
    dl->AddRectFilled(pill, pill_max, (is_new ? t.accent : pair(host.dark_theme(), {0x31, 0x39, 0x43}, {0xD8, 0xDD, 0xE5})).u32(),
                      std::min((pill_max.y - pill.y) * 0.5f, 255.0f));
    dl->AddText(ImVec2(pill.x + 11.0f, pill.y + 5.0f), (is_new ? t.on_accent : t.text_muted).u32(), version.c_str());
    if (is_new) {
      const std::string link = ctx.locale.get("splash.view_changelog").str();
      ImGui::SetCursorScreenPos(ImVec2(pill_max.x + 12.0f, pill.y + 5.0f));
      const ImVec2 ls = ImGui::CalcTextSize(link.c_str());
      const ImVec2 lp = ImGui::GetCursorScreenPos();
      if (ImGui::InvisibleButton("changelog_link", ls)) painter.choice = splash_action::ShowChangelog{};
      const bool hov = ImGui::IsItemHovered();
      const ImU32 ink = (hov ? t.accent_hover : t.accent).u32();
      dl->AddText(lp, ink, link.c_str());
      dl->AddLine(ImVec2(lp.x, lp.y + ls.y), ImVec2(lp.x + ls.x, lp.y + ls.y), ink, 1.0f);
      if (hov) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    // The two project buttons, 46 points under the header.
    ImGui::SetCursorScreenPos(ImVec2(cx, origin.y + 68.0f + 76.0f + 46.0f));
    if (painter.action_button("splash_new", ctx.locale.get("splash.new_project").str(), true, true)) {
      painter.choice = splash_action::NewProject{};
    }
    ImGui::SameLine(0.0f, 14.0f);
    if (painter.action_button("splash_open", ctx.locale.get("splash.open_project").str(), false, false)) {
      painter.choice = splash_action::OpenProject{};
    }
    const std::vector<SplashRecent> cards = state.recents ? *state.recents : std::vector<SplashRecent>{};
    if (!cards.empty()) {
      const float y = ImGui::GetCursorScreenPos().y + 46.0f;
      dl->AddLine(ImVec2(cx, y), ImVec2(origin.x + kW - 32.0f, y), p.line.u32(), 1.0f);
      dl->AddText(ImVec2(cx, y + 26.0f), t.text_muted.u32(), ctx.locale.get("splash.recent").str().c_str());
      ImGui::SetCursorScreenPos(ImVec2(cx, y + 26.0f + 16.0f + 20.0f));
      for (size_t i = 0; i < cards.size(); ++i) painter.card(cards[i], i, host);
    }
    ImGui::EndGroup();
  }
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  ImGui::End();

  if (!painter.choice) {
    const bool outside = mouse.x < origin.x || mouse.y < origin.y || mouse.x >= origin.x + kW || mouse.y >= origin.y + kH;
    bool pressed = false;
    for (int b = 0; b < 5; ++b) pressed = pressed || ImGui::IsMouseClicked(b);
    const bool dismissed = (shown && !menu_was_open && pressed && outside) || host.input().key_pressed(Key::Escape);
    return Frame{std::nullopt, dismissed};
  }
  return Frame{painter.choice, false};
}

// ---- closing --------------------------------------------------------------------------------------

void drop_recents(SplashState& state, AppHost& host) {
  if (!state.recents) return;
  for (const SplashRecent& card : *state.recents) {
    if (card.preview) host.textures().release(*card.preview);
  }
  state.recents.reset();
}

void close(SplashState& state, std::vector<std::string>& retired_textures) {
  state.show = false;
  state.drawn_at.reset();
  if (state.recents) {
    for (const SplashRecent& card : *state.recents) {
      if (card.preview) retired_textures.push_back(*card.preview);
    }
    state.recents.reset();
  }
}

bool hides(const SplashState& state, Box area) {
  return state.show && state.drawn_at && hides(*state.drawn_at, kRounding, area);
}

}  // namespace quarrend::app::splash

// The update state's frame step and its dialog (update_ui.hpp).
#include "app/windows/update/update_ui.hpp"

#include <imgui.h>

#include <cmath>

#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/log.hpp"
#include "core/platform/version.hpp"
#include "core/platform/web.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::app::update {
namespace {

namespace cu = core::update;

constexpr float kContentWidth = 440.0f;

void take_check_result(UpdateUi& ui) {
  cu::Received<cu::CheckResult> got = ui.check_rx->try_recv();
  // Nothing yet, or a thread gone without a result: the frame goes on unchanged.
  if (got.index() != 0) return;
  cu::CheckResult result = std::get<0>(std::move(got));
  ui.check_rx.reset();
  const bool manual = std::exchange(ui.manual, false);
  if (std::holds_alternative<cu::UpToDate>(result)) {
    // An automatic check never says "up to date".
    ui.up_to_date = manual;
  } else if (auto* offer = std::get_if<cu::Available>(&result)) {
    // Exact text: a declined " 1.10.3" does not hide "1.10.3".
    if (ui.skipped && *ui.skipped == offer->manifest.version) return;
    ui.available = std::move(offer->manifest);
  } else {
    cu::CheckError& failed = std::get<cu::CheckError>(result);
    core::log::info("[update] check: " + failed.text);
    if (manual) {
      ui.error = std::move(failed.text);
      ui.failure = failed.unreachable ? FailureSource::CheckUnreachable : FailureSource::CheckAnswer;
    }
  }
}

void take_install_events(UpdateUi& ui) {
  while (true) {
    cu::Received<cu::InstallEvent> got = ui.install_rx->try_recv();
    if (std::holds_alternative<cu::Empty>(got)) return;
    if (std::holds_alternative<cu::Closed>(got)) {
      ui.install_rx.reset();
      ui.progress.reset();
      if (!ui.installed && !ui.error) {
        ui.error = "thread d'installation interrompu";
        ui.failure = FailureSource::Install;
      }
      return;
    }
    cu::InstallEvent event = std::get<0>(std::move(got));
    if (const auto* p = std::get_if<cu::Progress>(&event)) {
      ui.progress = std::pair(p->downloaded, p->total);
      continue;
    }
    ui.install_rx.reset();
    ui.progress.reset();
    if (std::holds_alternative<cu::Done>(event)) {
      ui.installed = true;
    } else {
      ui.error = std::move(std::get<cu::InstallError>(event).text);
      ui.failure = FailureSource::Install;
    }
    return;
  }
}

std::string str(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

// A button named for the tests and tools that look controls up by their label.
bool button(const std::string& label) {
  const bool clicked = ImGui::Button(label.c_str());
  widgets::named(widgets::last_item(), label);
  return clicked;
}

void small_text(std::string_view text) {
  ImFont* small = theme::font_of(theme::TextStyleId::Small);
  if (small) ImGui::PushFont(small);
  ImGui::TextWrapped("%s", std::string(text).c_str());
  if (small) ImGui::PopFont();
}

// Text in the theme's link colour, underlined while hovered; true when clicked.
bool hyperlink(const std::string& label) {
  const ImU32 colour = theme::tk().accent.u32();
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(label.c_str());
  ImGui::PopStyleColor();
  widgets::Response r = widgets::last_item();
  r.hovered = ImGui::IsItemHovered();
  r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(r.min.x, r.max.y), r.max, colour);
  }
  widgets::named(r, label);
  return r.clicked;
}

std::string_view failure_key(FailureSource source) {
  switch (source) {
    case FailureSource::CheckUnreachable: return "update.check_unreachable";
    case FailureSource::CheckAnswer: return "update.check_failed";
    case FailureSource::Install: break;
  }
  return "update.error";
}

}  // namespace

void UpdateUi::start_automatic_check(std::optional<std::string> skipped_version) {
  skipped = std::move(skipped_version);
  check_rx = starters.check();
}

bool UpdateUi::poll() {
  if (check_rx) take_check_result(*this);
  if (install_rx) take_install_events(*this);
  if (dismissed) return false;
  if (available || progress || installed || error) return true;
  return up_to_date;
}

void UpdateUi::start_manual_check() {
  // Until the program ends a declined version is offered again; the preference stays.
  skipped.reset();
  dismissed = false;
  manual = true;
  error.reset();
  up_to_date = false;
  check_rx = starters.check();
}

void UpdateUi::start_install() {
  if (!available) return;
  error.reset();
  progress = std::pair<uint64_t, uint64_t>(0, 0);
  install_rx = starters.install(*available);
}

std::pair<float, std::string> progress_text(uint64_t downloaded, uint64_t total) {
  if (total == 0) return {0.0f, std::to_string(downloaded >> 20) + " Mo"};
  return {static_cast<float>(downloaded) / static_cast<float>(total),
          std::to_string(downloaded >> 20) + " / " + std::to_string(total >> 20) + " Mo"};
}

std::string download_page() { return core::web::host() + "/#download"; }

DialogOutcome draw_dialog(UpdateUi& ui, AppContext& ctx, AppHost& host) {
  DialogOutcome outcome;
  if (ui.install_rx) host.request_repaint();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 centre(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f);
  ImGui::SetNextWindowPos(ImVec2(centre.x - 220.0f, centre.y - 90.0f), ImGuiCond_FirstUseEver);
  // Only a release on offer makes an "Update available" window; a check that ended up to date or
  // failed before finding one is still the check the user asked for.
  const bool offer = ui.available.has_value() && !ui.up_to_date;
  const std::string title = (offer ? str(ctx, "update.title") : str(ctx, "menu.check_update")) + "###update";
  bool close = false;
  std::optional<std::string> skip;
  if (ImGui::Begin(title.c_str(), nullptr,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoScrollbar)) {
    // The content keeps within kContentWidth: texts wrap there and the bar and notes are that wide.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kContentWidth);
    const std::string own(core::kVersion);
    if (ui.error) {
      ImGui::TextColored(ImVec4(1.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f), "%s",
                         str(ctx, failure_key(ui.failure)).c_str());
      ImGui::Dummy(ImVec2(0.0f, 4.0f));
      small_text(*ui.error);
      if (ui.failure == FailureSource::Install) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        if (hyperlink(str(ctx, "update.download_manually"))) (void)ctx.services->open_with_desktop(download_page());
      }
      ImGui::Dummy(ImVec2(0.0f, 8.0f));
      if (button(str(ctx, "dialog.ok"))) close = true;
    } else if (ui.up_to_date) {
      ImGui::TextWrapped("%s", ctx.locale.getf("update.up_to_date", {own}).c_str());
      ImGui::Dummy(ImVec2(0.0f, 8.0f));
      if (button(str(ctx, "dialog.ok"))) close = true;
    } else if (ui.installed) {
      ImGui::TextWrapped("%s", str(ctx, "update.installed").c_str());
      ImGui::Dummy(ImVec2(0.0f, 8.0f));
      if (button(str(ctx, "update.restart_now"))) outcome.restart = true;
      ImGui::SameLine();
      if (button(str(ctx, "update.restart_later"))) close = true;
    } else if (ui.progress) {
      ImGui::TextWrapped("%s", str(ctx, "update.downloading").c_str());
      ImGui::Dummy(ImVec2(0.0f, 6.0f));
      const auto [fraction, text] = progress_text(ui.progress->first, ui.progress->second);
      if (ui.progress->second == 0) {
        // Indeterminate: a band that sweeps along the bar while the bar itself stays at 0.
        widgets::progress_bar(0.0f, text, ImVec2(kContentWidth, 0.0f));
        const widgets::Response bar = widgets::last_item();
        const float width = bar.max.x - bar.min.x, band = width * 0.25f;
        const float phase = static_cast<float>(std::fmod(ImGui::GetTime() * 0.8, 1.0));
        const float x0 = bar.min.x + (width + band) * phase - band;
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(std::max(bar.min.x, x0), bar.min.y),
                                                  ImVec2(std::min(bar.max.x, x0 + band), bar.max.y),
                                                  theme::tk().accent_bg.u32());
        ImGui::GetWindowDrawList()->AddText(
            ImVec2(bar.min.x + (width - ImGui::CalcTextSize(text.c_str()).x) * 0.5f, bar.min.y + ImGui::GetStyle().FramePadding.y),
            theme::tk().text_strong.u32(), text.c_str());
        host.request_repaint();
      } else {
        widgets::progress_bar(fraction, text, ImVec2(kContentWidth, 0.0f));
      }
      widgets::named(widgets::last_item(), text);
    } else if (ui.available) {
      ImGui::TextWrapped("%s", ctx.locale.getf("update.available", {own, ui.available->version}).c_str());
      const std::string_view notes = core::trim_unicode_space(ui.available->notes);
      if (!notes.empty()) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        // As high as the notes, up to 160 points; longer notes scroll.
        ImFont* small = theme::font_of(theme::TextStyleId::Small);
        if (small) ImGui::PushFont(small);
        const std::string text(notes);
        // A child without border has no padding of its own.
        const float needed = ImGui::CalcTextSize(text.c_str(), nullptr, false, kContentWidth - ImGui::GetStyle().ScrollbarSize).y +
                             ImGui::GetStyle().ItemSpacing.y;
        if (small) ImGui::PopFont();
        if (ImGui::BeginChild("##update_notes", ImVec2(kContentWidth, std::min(160.0f, needed)), false)) {
          small_text(notes);
        }
        ImGui::EndChild();
      }
      ImGui::Dummy(ImVec2(0.0f, 10.0f));
      if (button(str(ctx, "update.install"))) ui.start_install();
      ImGui::SameLine();
      if (button(str(ctx, "update.later"))) {
        close = true;
        skip = ui.available->version;
      }
    }
    ImGui::PopTextWrapPos();
  }
  ImGui::End();
  if (close) {
    ui.available.reset();
    ui.error.reset();
    ui.installed = false;
    ui.dismissed = true;
    ui.up_to_date = false;
  }
  if (skip) {
    ctx.options.skipped_update_version = std::move(*skip);
    ctx.options.save();
  }
  return outcome;
}

}  // namespace quarrend::app::update

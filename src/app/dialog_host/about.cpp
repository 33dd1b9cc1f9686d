// The About window: logo, name, version and subtitle over the credits or the changelog; closing it
// records the changelog as seen while no update is under way.
#include "app/dialog_host/about.hpp"

#include <imgui.h>

#include "app/theme/embedded.hpp"
#include "app/platform/icon.hpp"
#include "app/quarrend_app.hpp"
#include "app/startup/data_folder.hpp"
#include "core/platform/version.hpp"
#include "core/text/trim.hpp"

namespace quarrend::dialogs {

// Eats the line from the front, adding a Label for plain text and a Link for each complete
// "[text](target)". For example, "see [docs](a.md) now" gives Label "see ", Link "docs" with
// target "a.md", and Label " now". An empty line adds nothing.
void render_inline(std::vector<DocOp>& out, std::string_view line) {
  while (!line.empty()) {
    const size_t open = line.find('[');
    if (open == std::string_view::npos) {
      out.push_back({DocOp::Kind::Label, 0.0f, std::string(line), {}});
      return;
    }
    if (open > 0) out.push_back({DocOp::Kind::Label, 0.0f, std::string(line.substr(0, open)), {}});
    const size_t mid = line.find("](", open + 1);
    // A missing "](" is carried over as npos, so the one test below covers both missing parts and
    // npos + 2 never wraps round to a small index.
    const size_t close = mid == std::string_view::npos ? mid : line.find(')', mid + 2);
    if (close == std::string_view::npos) {
      // A bracket that starts no link is kept as text. Dropping everything up to and including it
      // guarantees progress: "a [b" becomes the labels "a ", "[" and "b".
      out.push_back({DocOp::Kind::Label, 0.0f, "[", {}});
      line.remove_prefix(open + 1);
      continue;
    }
    out.push_back({DocOp::Kind::Link, 0.0f, std::string(line.substr(open + 1, mid - open - 1)),
                   std::string(line.substr(mid + 2, close - mid - 2))});
    line.remove_prefix(close + 1);
  }
}

// Turns a whole document into drawing operations, line by line; the About window sends the credits
// through it as well. An empty text counts as one empty line and gives a single 2-unit gap.
void render_changelog(std::vector<DocOp>& out, std::string_view text) {
  while (true) {
    const size_t nl = text.find('\n');
    const std::string_view line = core::trim_ascii(text.substr(0, nl));
    if (line.empty()) {
      out.push_back({DocOp::Kind::Gap, 2.0f, {}, {}});
    } else if (line.starts_with("# ")) {
      // A document title: not shown.
    } else if (line.starts_with("## ")) {
      out.push_back({DocOp::Kind::Gap, 8.0f, {}, {}});
      out.push_back({DocOp::Kind::Heading, 16.0f, std::string(line.substr(3)), {}});
      out.push_back({DocOp::Kind::Gap, 4.0f, {}, {}});
    } else if (line.starts_with("### ")) {
      out.push_back({DocOp::Kind::Heading, 14.0f, std::string(line.substr(4)), {}});
    } else if (line.starts_with("- ")) {
      // One line can become several operations, so the row markers hold the bullet and all its
      // inline pieces together.
      out.push_back({DocOp::Kind::RowBegin, 0.0f, {}, {}});
      out.push_back({DocOp::Kind::Label, 0.0f, "  \u2022  ", {}});
      render_inline(out, line.substr(2));
      out.push_back({DocOp::Kind::RowEnd, 0.0f, {}, {}});
    } else {
      out.push_back({DocOp::Kind::RowBegin, 0.0f, {}, {}});
      render_inline(out, line);
      out.push_back({DocOp::Kind::RowEnd, 0.0f, {}, {}});
    }
    // Tested after the line has been handled, so a last line without a newline is still rendered.
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace quarrend::dialogs

namespace quarrend::app {

std::optional<render::UiTexture> QuarrendApp::load_about_logo(AppHost& host) {
  const std::optional<platform::IconImage> logo = platform::rasterize_svg(embedded::app_icon_svg(), 128.0);
  if (!logo) return std::nullopt;
  auto texture = host.textures().set("about_logo", logo->width, logo->height, logo->rgba, render::TextureFilter::Linear);
  if (!texture) return std::nullopt;
  return *texture;
}

// Saves only when the version differs, so closing the window again under the same version writes
// nothing. During an update the old value stays, and a later close can still record it.
void QuarrendApp::note_changelog_seen() {
  if (update_busy() || options.last_changelog_version == kVersion) return;
  options.last_changelog_version = std::string(kVersion);
  options.save();
}

void QuarrendApp::draw_about_dialog(AppHost& host) {
  if (!dialogs.about) return;
  // Kept after the first successful load. On failure it stays empty: the window is drawn without a
  // logo and the next frame tries again.
  if (!about_logo) about_logo = load_about_logo(host);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 250.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 200.0f),
                          ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500.0f, 450.0f), ImGuiCond_FirstUseEver);
  bool open = true;
  // ImGui takes the window's identity from "###about" alone, so a change of language alters the
  // title but keeps the window's position and size.
  const std::string title = locale.get("menu.about").str() + "###about";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    if (about_logo) {
      ImGui::Image(reinterpret_cast<ImTextureID>(about_logo->id), ImVec2(64.0f, 64.0f));
      ImGui::SameLine();
    }
    // The group makes the name and subtitle one item, so both lines stay to the right of the logo.
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.3f);
    ImGui::Text("Quarrend v%s", std::string(kVersion).c_str());
    // The scale holds for the rest of the window until it is set back.
    ImGui::SetWindowFontScale(1.0f);
    ImGui::TextUnformatted(locale.get("menu.about_subtitle").str().c_str());
    ImGui::EndGroup();
    ImGui::Separator();
    // The fixed width keeps this entry from filling the row, which leaves room for the second one
    // beside it.
    if (ImGui::Selectable("Credits", dialogs.about_page == AboutPage::Credits, 0, ImVec2(90.0f, 0))) {
      dialogs.about_page = AboutPage::Credits;
    }
    ImGui::SameLine();
    if (ImGui::Selectable("Changelog", dialogs.about_page == AboutPage::Changelog, 0, ImVec2(90.0f, 0))) {
      dialogs.about_page = AboutPage::Changelog;
    }
    ImGui::Separator();
    if (ImGui::BeginChild("about_scroll")) {
      // Loaded and parsed anew on each frame the child is visible, so a switch of page or language
      // shows at once.
      const std::string doc = dialogs.about_page == AboutPage::Credits ? startup::load_about(locale.lang)
                                                                       : startup::load_changelog(locale.lang);
      std::vector<dialogs::DocOp> ops;
      dialogs::render_changelog(ops, doc);
      dialogs::draw_doc(ops, [this](const std::string& target) { (void)services->open_with_desktop(target); });
    }
    ImGui::EndChild();
  }
  // ImGui needs End even when Begin returned false; the same holds for EndChild above.
  ImGui::End();
  // The close button clears the flag during Begin. The version is recorded whichever page was
  // being shown.
  if (!open) {
    dialogs.about = false;
    note_changelog_seen();
  }
}

}  // namespace quarrend::app

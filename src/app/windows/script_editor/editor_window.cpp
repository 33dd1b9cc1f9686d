// The script editor's window (editor_window.hpp).
#include "app/windows/script_editor/editor_window.hpp"

#include <imgui.h>

#include <utility>

#include "app/kit/code_editor/palette.hpp"
#include "app/windows/script_editor/rhai_syntax.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::script_editor {
namespace {

constexpr float kCodePoints = 13.0f;
constexpr float kCodeRows = 24.0f;
const ImVec2 kDefaultSize{660.0f, 560.0f};
// From the centre of the work area: the window's corner, so that it stands about centred.
const ImVec2 kDefaultOffset{-320.0f, -280.0f};

// One definition for the whole run: the widget recolours when the definition it is given moves.
const code_editor::SyntaxDefinition& syntax() {
  static const code_editor::SyntaxDefinition s = rhai_syntax();
  return s;
}

// The code's font at its size: baked at that size when the atlas can take it, else the theme's
// monospace font drawn larger.
void code_font(code_editor::CodeEditorOptions& options, theme::Fonts* fonts) {
  const float style_points = theme::kTextStyles[static_cast<size_t>(theme::TextStyleId::Monospace)].size;
  if (fonts != nullptr && fonts->scale() > 0.0f) {
    if (ImFont* baked = fonts->sized(theme::FontFamily::Monospace, kCodePoints * fonts->scale())) {
      options.font = baked;
      return;
    }
  }
  options.font = theme::font_of(theme::TextStyleId::Monospace);
  options.font_size = options.font->FontSize * kCodePoints / style_points;
}

}  // namespace

std::string window_title(std::string_view title, const ScriptEditorDialog& dialog) {
  std::string out(title);
  out += " \u2014 ";
  out += dialog.file_name;
  if (dialog.modified) out += '*';
  return out;
}

EditorAction draw_window(ScriptEditorDialog& dialog, const core::localization::Locale& locale, theme::Fonts* fonts) {
  const std::string save = locale.get("script_editor.save").str();
  const std::string save_reload = locale.get("script_editor.save_reload").str();
  const std::string close = locale.get("script_editor.close").str();
  const std::string title = window_title(locale.get("script_editor.title"), dialog) + "###script_editor";

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 centre(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f);
  ImGui::SetNextWindowPos(ImVec2(centre.x + kDefaultOffset.x, centre.y + kDefaultOffset.y), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(kDefaultSize, ImGuiCond_FirstUseEver);
  bool open = true;
  EditorAction action = EditorAction::None;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    if (widgets::named_item(ImGui::Button(save.c_str()), save)) action = EditorAction::Save;
    ImGui::SameLine();
    if (widgets::named_item(ImGui::Button(save_reload.c_str()), save_reload)) action = EditorAction::SaveReload;
    ImGui::SameLine();
    if (widgets::named_item(ImGui::Button(close.c_str()), close)) action = EditorAction::Close;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (dialog.error) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().error.vec4());
      ImGui::TextWrapped("\u26a0 %s", dialog.error->c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Separator();

    code_editor::CodeEditorOptions options;
    options.syntax = &syntax();
    options.completer = &dialog.completer;
    options.palette = theme::variant_of(ImGui::GetStyle()) == theme::Variant::Light ? &code_editor::gruvbox_light_palette()
                                                                                     : &code_editor::gruvbox_palette();
    options.rows = kCodeRows;
    options.line_numbers = true;
    code_font(options, fonts);
    if (code_editor::code_editor("rhai_script_editor", dialog.code, options)) dialog.modified = true;
    widgets::named(widgets::last_item(), "script_code");
  }
  ImGui::End();
  return open ? action : EditorAction::Close;
}

void step_window(std::optional<ScriptEditorDialog>& slot, const core::localization::Locale& locale,
                 ScriptEditorHooks hooks, theme::Fonts* fonts) {
  if (!slot) return;
  // Taken out for the frame: what the hooks do to the slot meanwhile does not reach this editor.
  std::optional<ScriptEditorDialog> editor = std::move(slot);
  slot.reset();
  const EditorAction action = draw_window(*editor, locale, fonts);
  hooks.saved_text = locale.get("script_editor.saved").str();
  apply_action(editor, action, hooks);
  slot = std::move(editor);
}

}  // namespace quarrend::app::script_editor

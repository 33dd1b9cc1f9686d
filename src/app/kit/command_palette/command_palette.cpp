// The command palette: matching, the rows, the palette window and the command bar.
//
// Sections: fold and score · rows · the window · the bar.
#include "app/kit/command_palette/command_palette.hpp"
#include "app/kit/command_palette/palette_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "app/kit/commands/tool_def.hpp"
#include "app/kit/keymap/labels.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app::command_palette {

// ---- fold and score ---------------------------------------------------------------------------

namespace {

// The replacement of a lower-cased character, or empty to keep it.
std::u32string_view folded(char32_t c) {
  switch (c) {
    case U'ß': return U"ss";
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': return U"a";
    case U'æ': return U"ae";
    case U'ç': return U"c";
    case U'è': case U'é': case U'ê': case U'ë': return U"e";
    case U'ì': case U'í': case U'î': case U'ï': return U"i";
    case U'ñ': return U"n";
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'ø': return U"o";
    case U'ù': case U'ú': case U'û': case U'ü': return U"u";
    case U'ý': case U'ÿ': return U"y";
    case U'œ': return U"oe";
    default: return {};
  }
}

}  // namespace

std::u32string fold(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::u32string out;
  out.reserve(static_cast<size_t>(s.length()));
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const char32_t c = static_cast<char32_t>(s.char32At(i));
    const std::u32string_view r = folded(c);
    if (r.empty()) {
      out.push_back(c);
    } else {
      out.append(r);
    }
  }
  return out;
}

std::optional<int32_t> fuzzy_score(std::string_view text, std::string_view query) {
  if (query.empty()) return 0;
  const std::u32string t = fold(text);
  const std::u32string q = fold(query);
  if (q.empty()) return 0;
  size_t p = 0;
  int32_t score = 0;
  int32_t run_bonus = 1;
  for (const char32_t c : q) {
    if (p >= t.size()) return std::nullopt;
    size_t at = p;
    int32_t bonus = run_bonus;
    if (t[p] != c) {
      at = t.find(c, p + 1);
      if (at == std::u32string::npos) return std::nullopt;
      bonus = 1;
    }
    score += bonus + (at == 0 ? 4 : 0);
    p = at + 1;
    run_bonus = 6;
  }
  return score;
}

// ---- rows ----------------------------------------------------------------------------------------

std::vector<PaletteRow> palette_rows(std::string_view query, const PaletteContext& ctx) {
  std::vector<Command> candidates;
  candidates.reserve(79);
  for (const Command& c : Command::ALL) {
    if (c.kind == Command::Kind::Undo && (ctx.export_running || !ctx.can_undo)) continue;
    if (c.kind == Command::Kind::Redo && (ctx.export_running || !ctx.can_redo)) continue;
    candidates.push_back(c);
  }
  for (const ToolDef& t : tool_defs()) {
    if (t.shortcut && t.tool) candidates.push_back(Command::tool(*t.tool));
  }
  for (uint8_t r = 0; r < static_cast<uint8_t>(RenderToggle::DebugOverlay); ++r) {
    candidates.push_back(Command::render_toggle(static_cast<RenderToggle>(r)));
  }
  if (!ctx.export_running) {
    for (uint64_t i = 0; i < kLayerCategoryKeys.size(); ++i) candidates.push_back(Command::clear_category(i));
  }

  std::vector<PaletteRow> rows;
  rows.reserve(candidates.size());
  for (const Command& c : candidates) {
    PaletteRow row{c, {}, ctx.locale.get(c.group_key()).str(), std::nullopt, 0};
    if (c.kind == Command::Kind::ClearCategory) {
      const std::string name = ctx.locale.get(kLayerCategoryKeys[c.payload]).str();
      row.label = ctx.locale.getf("layer.cat_clear_map_named", {name});
    } else {
      row.label = ctx.locale.get(c.label_key()).str();
    }
    const std::optional<int32_t> score = fuzzy_score(row.group + " " + row.label, query);
    if (!score) continue;
    row.score = *score;
    if (c.action_id()) {
      const std::span<const Binding> list = ctx.keymap.bindings(Action(c));
      if (!list.empty()) row.shortcut = binding_label(list.front(), ctx.locale);
    }
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const PaletteRow& a, const PaletteRow& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.label < b.label;
  });
  return rows;
}


// ---- the window -----------------------------------------------------------------------------------

namespace {

// Takes a plain press of the key out of this frame's input; true when there was one.
bool consume_plain(InputFrame& input, Key key) {
  return input.remove_key_presses([key](const InputEvent& e) { return e.key == key && e.mods == kNoMods; }) > 0;
}

bool inside(const ImVec2& p, const ImVec2& min, const ImVec2& max) {
  return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
}

}  // namespace

void open(PaletteState& state) {
  state.query = std::string();
  state.selected = 0;
  state.focus = true;
  state.scroll = false;
  state.just_opened = true;
}

std::optional<Command> draw_window(PaletteState& state, const AppContext& ctx, AppHost& host, bool export_running) {
  if (!state.query) return std::nullopt;
  InputFrame& input = host.input();
  if (consume_plain(input, Key::Escape)) {
    state.query.reset();
    return std::nullopt;
  }
  const PaletteContext rows_ctx{ctx.locale, ctx.keymap, export_running, ctx.undo.undo_count() > 0,
                                ctx.undo.redo_count() > 0};
  std::vector<PaletteRow> rows = palette_rows(*state.query, rows_ctx);
  const size_t n = rows.size();
  if (n > 0 && consume_plain(input, Key::Down)) {
    state.selected = (state.selected + 1) % n;
    state.scroll = true;
  }
  if (n > 0 && consume_plain(input, Key::Up)) {
    state.selected = (state.selected + n - 1) % n;
    state.scroll = true;
  }
  size_t highlighted = n == 0 ? 0 : std::min(state.selected, n - 1);
  std::optional<Command> chosen;
  if (n > 0 && consume_plain(input, Key::Enter)) chosen = rows[highlighted].command;

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float w = std::min(vp->WorkSize.x - 40.0f, 560.0f);
  const float h = std::max(std::min(vp->WorkSize.y - 160.0f, 420.0f), 120.0f);
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - w * 0.5f, vp->WorkPos.y + 80.0f));
  ImGui::SetNextWindowSize(ImVec2(w, 0.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(w, h), ImVec2(w, h));
  ImVec2 win_min, win_max;
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoCollapse;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
  if (ImGui::Begin("command_palette", nullptr, kFlags)) {
    ImGui::SetWindowFocus();
    win_min = ImGui::GetWindowPos();
    win_max = ImVec2(win_min.x + ImGui::GetWindowWidth(), win_min.y + ImGui::GetWindowHeight());
    ImGui::SetNextItemWidth(-1.0f);
    if (state.focus) {
      ImGui::SetKeyboardFocusHere();
      state.focus = false;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 6.0f));
    const std::string hint = ctx.locale.get("command_palette.hint").str();
    if (ImGui::InputTextWithHint("##palette_query", hint.c_str(), &*state.query)) {
      highlighted = 0;
      state.selected = 0;
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::Separator();
    if (n == 0) {
      ImGui::Dummy(ImVec2(0, 8));
      ImGui::TextDisabled("%s", ctx.locale.get("command_palette.empty").str().c_str());
      ImGui::Dummy(ImVec2(0, 8));
    } else if (ImGui::BeginChild("command_palette_scroll", ImVec2(0, 0), false)) {
      const theme::ThemeTokens tokens = theme::tk();
      for (size_t i = 0; i < n; ++i) {
        const command_palette::PaletteRow& row = rows[i];
        const std::string text = (row.group.empty() ? row.label : row.group + ": " + row.label) + "##row" + std::to_string(i);
        const float row_y = ImGui::GetCursorPosY();
        if (widgets::toggle_label(i == highlighted, text, ImGui::GetContentRegionAvail().x)) chosen = row.command;
        if (i == highlighted && state.scroll) ImGui::SetScrollHereY(0.5f);
        if (row.shortcut) {
          const float tw = ImGui::CalcTextSize(row.shortcut->c_str()).x;
          const ImVec2 after = ImGui::GetCursorPos();
          ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMax().x - tw - 4.0f, row_y));
          ImGui::PushStyleColor(ImGuiCol_Text, tokens.text_muted.vec4());
          ImGui::TextUnformatted(row.shortcut->c_str());
          ImGui::PopStyleColor();
          ImGui::SetCursorPos(after);
        }
      }
    }
    if (n > 0) ImGui::EndChild();
  }
  ImGui::End();
  ImGui::PopStyleColor();

  if (!state.just_opened && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !inside(ImGui::GetIO().MousePos, win_min, win_max)) {
    state.query.reset();
    return std::nullopt;
  }
  state.selected = highlighted;
  state.scroll = false;
  state.just_opened = false;
  if (!chosen) return std::nullopt;
  state.query.reset();
  return *chosen;
}

// ---- the bar ----------------------------------------------------------------------------------------

void draw_command_bar(PaletteState& state, const AppContext& ctx) {
  const std::string label = ctx.locale.get("command_palette.bar_label").str();
  std::string shortcut;
  for (const std::string& s : shortcut_labels(ctx.keymap, Action(InputAction::CommandPalette), ctx.locale)) {
    if (!shortcut.empty()) shortcut += ctx.locale.get("command_palette.bar_shortcut_sep").view();
    shortcut += s;
  }
  const ImVec2 label_size = ImGui::CalcTextSize(label.c_str());
  const ImVec2 shortcut_size = ImGui::CalcTextSize(shortcut.c_str());
  const float avail = ImGui::GetContentRegionAvail().x;
  const float width = std::max(std::min(label_size.x + 35.0f + 12.0f + shortcut_size.x, avail), 29.0f);
  const float height = std::max(30.0f - 4.0f, label_size.y + 6.0f);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("command_bar", ImVec2(width, height));
  const bool hovered = ImGui::IsItemHovered();
  if (ImGui::IsItemVisible()) {
    const theme::ThemeTokens t = theme::tk();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + width, pos.y + height);
    dl->AddRectFilled(pos, max, (hovered ? t.bg_raised : t.bg_inset).u32(), 6.0f);
    dl->AddRect(pos, max, (hovered ? t.border_strong : t.border).u32(), 6.0f, 0, 1.0f);
    const ImU32 text = (hovered ? t.text : t.text_muted).u32();
    // The magnifier: a ring and its handle inside a 13 × 13 square.
    const ImVec2 icon(pos.x + 8.0f, pos.y + (height - 13.0f) * 0.5f);
    dl->AddCircle(ImVec2(icon.x + 5.5f, icon.y + 5.5f), 4.5f, text, 16, 1.5f);
    dl->AddLine(ImVec2(icon.x + 8.8f, icon.y + 8.8f), ImVec2(icon.x + 12.5f, icon.y + 12.5f), text, 1.5f);
    dl->AddText(ImVec2(pos.x + 27.0f, pos.y + (height - label_size.y) * 0.5f), text, label.c_str());
    if (27.0f + label_size.x + 12.0f + shortcut_size.x + 8.0f <= width) {
      dl->AddText(ImVec2(max.x - 8.0f - shortcut_size.x, pos.y + (height - shortcut_size.y) * 0.5f),
                  t.text_muted.u32(), shortcut.c_str());
    }
  }
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", ctx.locale.get("command_palette.bar_tooltip").str().c_str());
  }
  if (clicked) {
    if (state.query) {
      state.query.reset();
    } else {
      open(state);
    }
  }
}

}  // namespace quarrend::app::command_palette

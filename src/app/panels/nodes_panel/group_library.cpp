// Sections: the model · the popup · the button · the delete question.
#include "app/panels/nodes_panel/group_library.hpp"

#include <imgui.h>

#include <algorithm>
#include <system_error>

#include "app/panels/nodes_panel/canvas/frames_draw.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/modal_confirm.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/text/case.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::app::nodes_panel {

namespace fs = std::filesystem;
using io::node_library::GroupEntry;

// ---- the model ----------------------------------------------------------------------------------

std::array<float, 2> library_insert_point(std::array<float, 2> pan, float zoom) {
  const float z = std::max(zoom, 0.01f);
  return {48.0f - pan[0] / z, 48.0f - pan[1] / z};
}

std::vector<size_t> filter_groups(const std::vector<GroupEntry>& entries, std::string_view search) {
  const std::string needle = core::to_lower_unicode(search);
  std::vector<size_t> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (needle.empty() || core::to_lower_unicode(entries[i].group.title).find(needle) != std::string::npos) out.push_back(i);
  }
  return out;
}

void open_library_popup(LibraryState& lib) {
  lib.entries = io::node_library::scan_groups();
  lib.rename_target.reset();
  lib.search.clear();
}

namespace {

const GroupEntry* entry_at(const LibraryState& lib, const fs::path& path) {
  if (!lib.entries) return nullptr;
  const auto it = std::find_if(lib.entries->begin(), lib.entries->end(), [&](const GroupEntry& e) { return e.path == path; });
  return it == lib.entries->end() ? nullptr : &*it;
}

std::string t(const AppContext& ctx, const char* key) { return ctx.locale.get(key).str(); }

void report_failure(AppContext& ctx, const std::string& message) {
  ctx.set_status(ctx.locale.getf("nodes.library_save_failed", {message}));
}

}  // namespace

void commit_group_rename(AppContext& ctx, LibraryState& lib, const fs::path& path, std::string_view text) {
  lib.rename_target.reset();
  const std::string_view name = core::trim_unicode_space(text);
  if (!name.empty()) {
    Result<fs::path> renamed = io::node_library::rename_group(path, name);
    if (!renamed.has_value()) report_failure(ctx, renamed.error().message());
  }
  lib.entries = io::node_library::scan_groups();
}

void delete_group_file(AppContext& ctx, LibraryState& lib, const fs::path& path) {
  std::error_code ec;
  // A file gone meanwhile is a failure too: the user asked for that file, and it is not erased.
  if (!fs::remove(path, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) report_failure(ctx, ec.message());
  lib.entries = io::node_library::scan_groups();
}

void apply_library_actions(AppContext& ctx, NodesUiState& ui, const LibraryActions& a, std::array<float, 2> at,
                           const std::vector<ScriptChoice>& scripts) {
  LibraryState& lib = ui.library;
  if (a.close) lib.open = false;
  if (a.start_rename) {
    const GroupEntry* e = entry_at(lib, *a.start_rename);
    lib.rename_text = e ? e->group.title : std::string();
    lib.rename_target = *a.start_rename;
  }
  if (a.commit_rename) commit_group_rename(ctx, lib, a.commit_rename->first, a.commit_rename->second);
  if (a.delete_target) lib.delete_target = *a.delete_target;
  if (a.insert) {
    if (const GroupEntry* e = entry_at(lib, *a.insert)) {
      lib.open = false;
      const core::NodeGroup group = e->group;  // the insert may rescan nothing, but keep it whole
      (void)insert_node_group(ctx, ui, group, at, scripts);
    }
  }
}

// ---- the popup ----------------------------------------------------------------------------------

namespace {

constexpr float kPopupWidth = 260.0f;
constexpr float kListMaxHeight = 440.0f;
// The popup or its list has the focus, not a row's menu opened from it.
constexpr ImGuiFocusedFlags kThisPopup = ImGuiFocusedFlags_RootAndChildWindows | ImGuiFocusedFlags_NoPopupHierarchy;

// A single-line field over a std::string, which grows through the resize callback.
bool text_field(const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags = 0) {
  auto grow = [](ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
      auto* s = static_cast<std::string*>(data->UserData);
      s->resize(static_cast<size_t>(data->BufTextLen));
      data->Buf = s->data();
    }
    return 0;
  };
  return ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1,
                                  flags | ImGuiInputTextFlags_CallbackResize, grow, &text);
}

void header(AppContext& ctx, LibraryState& lib, render::UiTextureStore* textures) {
  const std::string tip = t(ctx, "nodes.library_folder");
  const widgets::Response r = widgets::icon_button(node_icon(textures, "folder.svg"), "##library_folder");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
  widgets::named(r, tip);
  if (r.clicked) {
    if (const std::optional<fs::path> data = core::app_dirs::app_data_dir()) {
      std::error_code ec;
      fs::create_directories(*data / "node_groups", ec);  // the file browser says what is wrong
      if (ctx.services) (void)ctx.services->open_with_desktop((*data / "node_groups").string());
    }
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1.0f);
  // Asking for the keyboard focuses this window, which would close a row's menu open above it.
  const bool free = !ImGui::IsAnyItemActive() && ImGui::IsWindowFocused(kThisPopup);
  if (!lib.rename_target && free) ImGui::SetKeyboardFocusHere();
  const std::string hint = t(ctx, "nodes.library_search");
  text_field("##library_search", hint.c_str(), lib.search);
  widgets::named_item(false, hint);
}

void rename_field(LibraryState& lib, const fs::path& path, LibraryActions& a) {
  ImGui::SetNextItemWidth(-1.0f);
  if (!ImGui::IsAnyItemActive() && ImGui::IsWindowFocused(kThisPopup)) ImGui::SetKeyboardFocusHere();
  const bool enter = text_field("##library_rename", "", lib.rename_text, ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    lib.rename_target.reset();  // the edit is dropped
    return;
  }
  if (enter || ImGui::IsItemDeactivated()) a.commit_rename = std::pair(path, lib.rename_text);
}

// `menu_open`: the row's context menu is shown, whose clicks lie outside the popup's rectangle.
void entry_row(const AppContext& ctx, LibraryState& lib, const GroupEntry& e, float h, render::UiTextureStore* textures,
               LibraryActions& a, bool& menu_open) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(10.0f, h));
  const ImVec2 s0(at.x, at.y + (h - 14.0f) * 0.5f);
  dl->AddRectFilled(s0, ImVec2(s0.x + 10.0f, s0.y + 14.0f), frame_palette(e.group.color).u32(), 2.0f);
  ImGui::SameLine();
  if (lib.rename_target && *lib.rename_target == e.path) {
    rename_field(lib, e.path, a);
    return;
  }
  const float w = std::max(ImGui::GetContentRegionAvail().x - 26.0f, 24.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##row", ImVec2(w, h));
  widgets::named_item(clicked, e.group.title);
  if (ImGui::IsItemHovered()) dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ImGui::GetColorU32(ImGuiCol_HeaderHovered), 3.0f);
  const float text_h = ImGui::GetTextLineHeight();
  dl->PushClipRect(p, ImVec2(p.x + w, p.y + h), true);
  dl->AddText(ImVec2(p.x + 4.0f, p.y + (h - text_h) * 0.5f), ImGui::GetColorU32(ImGuiCol_Text), e.group.title.c_str());
  dl->PopClipRect();
  if (clicked) a.insert = e.path;
  if (ImGui::BeginPopupContextItem("##row_menu")) {
    menu_open = true;
    const std::string rename = t(ctx, "nodes.library_rename"), remove = t(ctx, "nodes.library_delete");
    if (widgets::named(widgets::menu_button(node_icon(textures, "edit.svg"), rename), rename).clicked) {
      a.start_rename = e.path;
      ImGui::CloseCurrentPopup();
    }
    if (widgets::named(widgets::menu_button(node_icon(textures, "delete.svg"), remove), remove).clicked) {
      a.delete_target = e.path;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  const std::string tip = t(ctx, "nodes.library_delete");
  const widgets::Response del = widgets::icon_button(node_icon(textures, "delete.svg"), "##row_delete");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
  widgets::named(del, tip);
  if (del.clicked) a.delete_target = e.path;
}

void popup_body(AppContext& ctx, LibraryState& lib, render::UiTextureStore* textures, LibraryActions& a,
                bool& menu_open) {
  ImGui::Dummy(ImVec2(kPopupWidth, 0.0f));
  header(ctx, lib, textures);
  ImGui::Separator();
  const std::vector<GroupEntry> none;
  const std::vector<GroupEntry>& entries = lib.entries ? *lib.entries : none;
  const std::vector<size_t> shown = filter_groups(entries, lib.search);
  if (shown.empty()) {
    ImGui::TextDisabled("%s", t(ctx, "nodes.library_empty").c_str());
    return;
  }
  const float h = std::max(ImGui::GetFrameHeight(), 22.0f);
  const float list_h = std::min(static_cast<float>(shown.size()) * (h + ImGui::GetStyle().ItemSpacing.y), kListMaxHeight);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
  if (ImGui::BeginChild("##library_list", ImVec2(kPopupWidth, list_h))) {
    for (size_t i : shown) {
      ImGui::PushID(static_cast<int>(i));
      entry_row(ctx, lib, entries[i], h, textures, a, menu_open);
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

bool inside(ImVec2 p, ImVec2 a, ImVec2 b) { return p.x >= a.x && p.y >= a.y && p.x < b.x && p.y < b.y; }

}  // namespace

// ---- the button ---------------------------------------------------------------------------------

void draw_library_button(AppContext& ctx, NodesUiState& ui, render::UiTextureStore* textures, std::array<float, 2> at,
                         const std::vector<ScriptChoice>& scripts) {
  LibraryState& lib = ui.library;
  const std::string tip = t(ctx, "nodes.library");
  const widgets::Response r = widgets::icon_button(node_icon(textures, "library.svg"), "##nodes_library");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
  widgets::named(r, tip);
  const ImGuiIO& io = ImGui::GetIO();
  // While the popup is open the button behind it takes no clicks of its own; a press on it is
  // read here so that it closes the popup instead of opening it again.
  const bool pressed_while_open = lib.open && ImGui::IsMouseClicked(0) && inside(io.MousePos, r.min, r.max);
  if (r.clicked || pressed_while_open) {
    lib.open = !lib.open;
    if (lib.open) open_library_popup(lib);
  }
  LibraryActions a;
  if (lib.open) {
    if (!ImGui::IsPopupOpen("node_library")) ImGui::OpenPopup("node_library");
    ImGui::SetNextWindowPos(ImVec2(r.min.x, r.max.y));
    if (ImGui::BeginPopup("node_library")) {
      bool menu_open = false;
      popup_body(ctx, lib, textures, a, menu_open);
      const ImVec2 pmin = ImGui::GetWindowPos();
      const ImVec2 pmax(pmin.x + ImGui::GetWindowSize().x, pmin.y + ImGui::GetWindowSize().y);
      const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
      const bool click = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2);
      const bool away = !inside(io.MousePos, pmin, pmax) && !inside(io.MousePos, r.min, r.max) && !menu_open;
      a.close = escape || (click && away);
      if (a.close || a.insert) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
  }
  apply_library_actions(ctx, ui, a, at, scripts);
}

// ---- the delete question ------------------------------------------------------------------------

void draw_library_delete_dialog(AppContext& ctx, NodesUiState& ui) {
  LibraryState& lib = ui.library;
  if (!lib.delete_target) return;
  const GroupEntry* e = entry_at(lib, *lib.delete_target);
  const std::string body = ctx.locale.getf("nodes.library_delete_body", {e ? e->group.title : std::string()});
  const std::optional<bool> yes = widgets::modal_confirm(
      t(ctx, "nodes.library_delete_title"), [&] { ImGui::TextWrapped("%s", body.c_str()); },
      t(ctx, "nodes.library_delete"), t(ctx, "nodes.cancel"));
  if (!yes) return;
  const fs::path path = *lib.delete_target;
  lib.delete_target.reset();
  if (*yes) delete_group_file(ctx, lib, path);
}

}  // namespace quarrend::app::nodes_panel

#include "app/windows/schematic_library/window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cfloat>
#include <string>
#include <system_error>

#include "app/panels/brushes_panel/brushes_panel.hpp"
#include "app/views/layer_preview/orbit_preview.hpp"
#include "app/windows/schematic_library/library_icons.hpp"
#include "app/windows/schematic_library/model.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/path_drag.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app::schematic_library {

namespace fs = std::filesystem;

namespace {

std::string t(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

// The tile whose press was the second of a double click: its release is no selection click.
ImGuiID g_double_press = 0;

void draw_toolbar(const LibraryDeps& d, LibraryRequests& req) {
  AppContext& ctx = d.ctx;
  const std::string folder_tip = t(ctx, "library.schematics_folder");
  if (widgets::named(widgets::icon_button(library_icon(d.textures, LibraryIcon::Folder), "##schem_root"), folder_tip)
          .clicked) {
    if (const std::optional<fs::path> root = io::asset_library::root()) {
      std::error_code ec;
      fs::create_directories(*root, ec);  // the file manager is asked regardless
      if (ctx.services) brushes_panel::open_in_file_explorer(*ctx.services, *root);
    }
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", folder_tip.c_str());
  ImGui::SameLine();
  const std::string imports[3] = {t(ctx, "library.import_schematics"), t(ctx, "library.import_models"),
                                  t(ctx, "library.import_image")};
  const ImGuiStyle& st = ImGui::GetStyle();
  float buttons = 28.0f * widgets::px_per_point() + st.ItemSpacing.x * 4.0f;
  for (const std::string& s : imports) buttons += ImGui::CalcTextSize(s.c_str()).x + 2.0f * st.FramePadding.x;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - buttons, 80.0f));
  widgets::named_item(ImGui::InputTextWithHint("##schem_search", t(ctx, "library.search").c_str(), &d.lib.search),
                      "library_search");
  ImGui::SameLine();
  const std::string reload = t(ctx, "library.reload");
  if (widgets::named(widgets::icon_button(library_icon(d.textures, LibraryIcon::Refresh), "##schem_reload"), reload)
          .clicked) {
    refresh_library(d.lib, d.textures);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", reload.c_str());
  bool* flags[3] = {&req.import_schematics, &req.import_models, &req.import_image};
  for (size_t i = 0; i < 3; ++i) {
    ImGui::SameLine();
    if (widgets::named_item(ImGui::Button(imports[i].c_str()), imports[i])) *flags[i] = true;
  }
}

void crumb_drop(const LibraryDeps& d, const fs::path& rel, LibraryRequests& req) {
  const std::optional<fs::path> root = io::asset_library::root();
  if (auto dropped = widgets::drop_paths_target(kSchemPathsPayload, theme::tk().accent.u32(), 2.0f); dropped && root) {
    req.move_entries = std::pair{*dropped, rel.empty() ? *root : *root / rel};
  }
  (void)d;
}

void draw_breadcrumbs(const LibraryDeps& d, LibraryRequests& req) {
  ImGui::PushID("schem_crumbs");
  // The house: the fonts carry U+2302, not the emoji.
  if (widgets::named_item(ImGui::Button("\xE2\x8C\x82##home"), "library_home")) req.navigate = fs::path();
  crumb_drop(d, {}, req);
  fs::path so_far;
  int n = 0;
  for (const fs::path& part : d.lib.dir) {
    so_far /= part;
    ImGui::SameLine();
    ImGui::TextUnformatted("\xE2\x80\xBA");
    ImGui::SameLine();
    ImGui::PushID(n++);
    const std::string label = utf8::lossy(part.string());
    if (widgets::named_item(ImGui::Button((label + "##crumb").c_str()), "crumb:" + label)) req.navigate = so_far;
    crumb_drop(d, so_far, req);
    ImGui::PopID();
  }
  ImGui::PopID();
}

bool menu_entry(const LibraryDeps& d, LibraryIcon icon, const std::string& text) {
  const bool clicked = widgets::named(widgets::menu_button(library_icon(d.textures, icon), text), text).clicked;
  if (clicked) ImGui::CloseCurrentPopup();
  return clicked;
}

std::string counted(std::string text, size_t n) {
  if (n > 1) text += " (" + std::to_string(n) + ")";
  return text;
}

void tile_menu_popup(const LibraryDeps& d, size_t index, LibraryRequests& req) {
  if (!ImGui::BeginPopupContextItem("tile_menu")) return;
  const SchematicLibraryState& lib = d.lib;
  const TileMenu m = tile_menu(lib, index);
  if (m.add_to_layer && menu_entry(d, LibraryIcon::Apply, counted(t(d.ctx, "library.add_to_layer"), m.files.size()))) {
    req.add_to_layer = m.files;
  }
  if (m.place && menu_entry(d, LibraryIcon::PlaceObject, t(d.ctx, "library.place_schematic"))) req.place = m.files[0];
  if (m.rename && menu_entry(d, LibraryIcon::Edit, t(d.ctx, "library.rename"))) {
    const LibraryEntry& e = lib.entries[m.targets[0]];
    req.start_rename = std::pair{e.path, e.name};
  }
  if (menu_entry(d, LibraryIcon::Delete, counted(t(d.ctx, "library.delete"), m.targets.size()))) {
    std::vector<fs::path> paths;
    for (size_t i : m.targets) paths.push_back(lib.entries[i].path);
    req.remove = std::move(paths);
  }
  if (!m.convert_to.empty()) {
    widgets::menu_convert_sub(d.textures, counted(t(d.ctx, "library.convert_to"), m.files.size()), [&] {
      for (const std::string& ext : m.convert_to) {
        const std::string label = "." + ext;
        if (widgets::named_item(ImGui::Button(label.c_str()), label)) {
          req.convert = std::pair{m.files, ext};
          ImGui::CloseCurrentPopup();
        }
      }
    });
  }
  ImGui::EndPopup();
}

void draw_tile_picture(const LibraryDeps& d, const LibraryEntry& e, ImVec2 a, ImVec2 b, bool dragging) {
  const float s = widgets::px_per_point();
  const theme::ThemeTokens tk = theme::tk();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, tk.bg_raised.u32(), 4.0f * s);
  if (e.is_folder) {
    const float side = 48.0f * s;
    const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    if (const widgets::Icon icon = library_icon(d.textures, LibraryIcon::Folder)) {
      dl->AddImage(*icon, ImVec2(c.x - side * 0.5f, c.y - side * 0.5f), ImVec2(c.x + side * 0.5f, c.y + side * 0.5f),
                   ImVec2(0, 0), ImVec2(1, 1), tk.accent.u32());
    }
    if (e.count > 0) {
      const std::string n = std::to_string(e.count);
      ImFont* font = theme::font_of(theme::TextStyleId::Section);
      const ImVec2 ns = font->CalcTextSizeA(11.0f * s, FLT_MAX, 0.0f, n.c_str());
      dl->AddText(font, 11.0f * s, ImVec2(b.x - 4.0f * s - ns.x, b.y - 4.0f * s - ns.y), IM_COL32_WHITE, n.c_str());
    }
    return;
  }
  if (const auto it = d.lib.thumbs.find(e.path); it != d.lib.thumbs.end() && it->second) {
    dl->AddImage(reinterpret_cast<ImTextureID>(it->second->id), a, b);
  }
  if (const std::optional<LibraryIcon> badge = badge_for(e.path)) {
    if (const widgets::Icon icon = library_icon(d.textures, *badge)) {
      const ImVec2 ba(a.x + 3.0f * s, a.y + 3.0f * s);
      dl->AddImage(*icon, ba, ImVec2(ba.x + 20.0f * s, ba.y + 20.0f * s));
    }
  }
  if (dragging) dl->AddRect(a, b, IM_COL32_WHITE, 4.0f * s, 0, 2.0f * s);
}

void draw_name(const LibraryDeps& d, const LibraryEntry& e, const std::string& shown, ImVec2 at, LibraryRequests& req) {
  const float s = widgets::px_per_point();
  SchematicLibraryState& lib = d.lib;
  ImGui::SetCursorScreenPos(at);
  if (lib.rename && lib.rename->first == e.path) {
    if (lib.rename_focus) {
      ImGui::SetKeyboardFocusHere();
      lib.rename_focus = false;
    }
    ImGui::SetNextItemWidth(kTile * s);
    ImGui::InputText("##rename", &lib.rename->second);
    widgets::named(widgets::last_item(), "library_rename");
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
      req.cancel_rename = true;
    } else if (ImGui::IsItemDeactivated()) {
      req.commit_rename = std::pair{e.path, lib.rename->second};
    }
    return;
  }
  ImGui::InvisibleButton("##name", ImVec2(kTile * s, kNameHeight * s));
  const widgets::Response r = widgets::named(widgets::last_item(), "name:" + shown);
  if (r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) req.start_rename = std::pair{e.path, e.name};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(r.min, r.max, true);
  const float h = ImGui::GetTextLineHeight();
  dl->AddText(ImVec2(r.min.x + 2.0f * s, r.min.y + (r.max.y - r.min.y - h) * 0.5f), theme::tk().text.u32(),
              shown.c_str());
  dl->PopClipRect();
}

void draw_tile(const LibraryDeps& d, size_t index, ImVec2 at, bool for_placing, LibraryRequests& req) {
  const float s = widgets::px_per_point();
  SchematicLibraryState& lib = d.lib;
  const LibraryEntry& e = lib.entries[index];
  const std::string shown = display_name(e);
  ImGui::PushID(static_cast<int>(index));
  ImGui::SetCursorScreenPos(at);
  const bool pressed = ImGui::InvisibleButton("##tile", ImVec2(kTile * s, kTile * s));
  const widgets::Response r = widgets::named(widgets::last_item(), shown);
  const ImGuiID id = r.id;
  if (r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    g_double_press = id;
    tile_double_click(lib, for_placing, index, req);
  }
  if (pressed) {
    if (g_double_press == id) {
      g_double_press = 0;
    } else {
      const ImGuiIO& io = ImGui::GetIO();
      tile_click(lib, index, ClickMods{io.KeyShift, io.KeyCtrl}, req);
    }
  }
  bool dragging = false;
  if (!e.is_folder) {
    dragging = widgets::drag_paths_source(kSchemPathsPayload, drag_paths(lib, index), shown);
  } else if (auto dropped = widgets::drop_paths_target(kSchemPathsPayload, IM_COL32(255, 200, 80, 255), 0.0f)) {
    req.move_entries = std::pair{*dropped, e.path};
  }
  tile_menu_popup(d, index, req);
  if (ImGui::IsRectVisible(r.min, r.max)) {
    draw_tile_picture(d, e, r.min, r.max, dragging);
    if (lib.multi.contains(index)) {
      ImGui::GetWindowDrawList()->AddRect(r.min, r.max, IM_COL32(120, 180, 255, 255), 4.0f * s, 0, 2.0f * s);
    }
  }
  draw_name(d, e, shown, ImVec2(at.x, at.y + kTile * s), req);
  ImGui::PopID();
}

void draw_grid(const LibraryDeps& d, float grid_w, bool for_placing, LibraryRequests& req) {
  const float s = widgets::px_per_point();
  ImGui::BeginChild("##schem_grid", ImVec2(grid_w, 0.0f));
  const std::vector<size_t> shown = shown_indexes(d.lib);
  const size_t columns = grid_columns(ImGui::GetContentRegionAvail().x / s);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float cell_w = (kTile + kGap) * s, cell_h = (kTile + kNameHeight + kGap) * s;
  for (size_t k = 0; k < shown.size(); ++k) {
    const ImVec2 at(origin.x + static_cast<float>(k % columns) * cell_w,
                    origin.y + static_cast<float>(k / columns) * cell_h);
    draw_tile(d, shown[k], at, for_placing, req);
  }
  const size_t rows = (shown.size() + columns - 1) / columns;
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + static_cast<float>(rows) * cell_h));
  std::string note;
  if (d.lib.entries.empty()) {
    note = t(d.ctx, "library.empty_folder");
  } else if (shown.empty()) {
    note = d.ctx.locale.getf("library.no_match", {std::to_string(d.lib.entries.size())});
  }
  if (!note.empty()) {
    ImGui::TextUnformatted(note.c_str());
    widgets::named(widgets::last_item(), note);
  }
  if (ImGui::BeginPopupContextWindow("grid_menu", ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems)) {
    if (menu_entry(d, LibraryIcon::Folder, t(d.ctx, "library.create_folder"))) req.create_folder = true;
    ImGui::EndPopup();
  }
  ImGui::EndChild();
}

void draw_splitter(SchematicLibraryState& lib, float grid_w, float available, float height) {
  const float s = widgets::px_per_point();
  ImGui::InvisibleButton("##schem_splitter", ImVec2(kSplitter * s, std::max(height, 1.0f)));
  const widgets::Response r = widgets::named(widgets::last_item(), "library_splitter");
  const bool active = ImGui::IsItemActive();
  if (r.hovered || active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (active && ImGui::GetIO().MouseDelta.x != 0.0f) {
    lib.split = dragged_split(grid_w, ImGui::GetIO().MouseDelta.x / s, available);
  }
  const theme::ThemeTokens tk = theme::tk();
  const float x = (r.min.x + r.max.x) * 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, r.min.y), ImVec2(x, r.max.y),
                                      (r.hovered || active) ? tk.accent.u32() : tk.border.u32(), 2.0f * s);
}

void draw_details(const LibraryDeps& d, const WindowHooks& hooks) {
  SchematicLibraryState& lib = d.lib;
  ImGui::BeginChild("##schem_details");
  if (lib.selected && *lib.selected < lib.entries.size()) {
    const LibraryEntry& e = lib.entries[*lib.selected];
    if (e.is_folder) {
      ImGui::TextUnformatted(e.name.c_str());
    } else {
      ImGui::TextUnformatted(display_name(e).c_str());
      auto it = lib.schems.find(e.path);
      if (it == lib.schems.end()) {
        Result<core::Schematic> loaded = load_library_schematic(e.path);
        std::shared_ptr<const core::Schematic> value;
        if (loaded) value = std::make_shared<const core::Schematic>(std::move(*loaded));
        it = lib.schems.emplace(e.path, std::move(value)).first;
      }
      if (const std::shared_ptr<const core::Schematic> schematic = it->second) {
        const auto& size = schematic->size;
        ImGui::TextUnformatted(d.ctx.locale
                                   .getf("layer_editor.schem_dims", {std::to_string(size[0]), std::to_string(size[1]),
                                                                     std::to_string(size[2])})
                                   .c_str());
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const float side = std::min(std::clamp(avail.y, 220.0f, 560.0f), std::max(avail.x, 220.0f));
        if (hooks.keymap && hooks.input) {
          const std::optional<preview_widget::OrbitFrame> frame = preview_widget::draw_orbit_preview(
              *hooks.keymap, *hooks.input, hooks.preview, *schematic, side,
              {lib.preview_yaw, lib.preview_pitch, lib.preview_distance, lib.preview_pan}, false);
          if (frame && hooks.preview && frame->response.hovered && ImGui::IsMousePosValid()) {
            const ViewResponse& r = frame->response;
            const ImVec2 p = ImGui::GetIO().MousePos;
            const float w = std::max(r.max.x - r.min.x, 1.0f), h = std::max(r.max.y - r.min.y, 1.0f);
            const std::array<float, 2> ndc{2.0f * (p.x - r.min.x) / w - 1.0f, 1.0f - 2.0f * (p.y - r.min.y) / h};
            const layer_preview::OrbitView view{frame->target, lib.preview_yaw, lib.preview_pitch,
                                                lib.preview_distance, 1.0f};
            if (const auto hit = hooks.preview->pick_voxel(*schematic, ndc, view);
                hit && hit->palette_index < schematic->palette.size()) {
              const std::string& block = schematic->palette[hit->palette_index];
              ImGui::SetTooltip("%s", block.substr(0, block.find('[')).c_str());
            }
          }
        }
      } else {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().warning.vec4());
        const std::string text = t(d.ctx, "library.unreadable");
        ImGui::TextUnformatted(text.c_str());
        widgets::named(widgets::last_item(), text);
        ImGui::PopStyleColor();
      }
    }
  }
  ImGui::EndChild();
}

void handle_keys(const LibraryDeps& d, const WindowHooks& hooks, LibraryRequests& req) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool no_mods = !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
  if (!io.WantTextInput && no_mods && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
    LibraryKeys keys;
    keys.del = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false);
    keys.backspace = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false);
    keys.enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    library_keys(d.lib, d.for_placing, keys, req);
  }
  if (hooks.input && hooks.keymap && ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows)) {
    const bool back = hooks.keymap->pressed(*hooks.input, InputAction::LibraryBack);
    const bool forward = hooks.keymap->pressed(*hooks.input, InputAction::LibraryForward);
    if (back != forward) req.history_step = forward ? HistoryStep::Forward : HistoryStep::Back;
  }
}

}  // namespace

void draw_library_window(const LibraryDeps& d, const WindowHooks& hooks) {
  SchematicLibraryState& lib = d.lib;
  if (!lib.open) return;
  ensure_library_thumbnails(lib, d.gpu, d.textures, d.request_repaint);
  LibraryRequests req;
  const float s = widgets::px_per_point();
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  ImGui::SetNextWindowSize(ImVec2(860.0f * s, 560.0f * s), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(centre.x - 430.0f * s, centre.y - 280.0f * s), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(480.0f * s, 320.0f * s), ImVec2(FLT_MAX, FLT_MAX));
  if (lib.raise) {
    lib.raise = false;
    ImGui::SetNextWindowFocus();
  }
  bool open = true;
  const std::string title = t(d.ctx, "library.title") + "###schematic_library";
  const bool for_placing = d.for_placing;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    draw_toolbar(d, req);
    draw_breadcrumbs(d, req);
    ImGui::Separator();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float available = avail.x / s;
    const float grid_w = grid_width(lib.split, available);
    draw_grid(d, grid_w * s, for_placing, req);
    ImGui::SameLine(0.0f, 0.0f);
    draw_splitter(lib, grid_w, available, avail.y);
    ImGui::SameLine(0.0f, 0.0f);
    draw_details(d, hooks);
    handle_keys(d, hooks, req);
  }
  ImGui::End();
  carry_out(d, req);
  if (!open) lib.open = false;
  if (lib.open && lib.pending_delete) draw_library_delete_confirm(d);
}

void draw_library_delete_confirm(const LibraryDeps& d) {
  if (!d.lib.pending_delete) return;
  const std::vector<fs::path>& paths = *d.lib.pending_delete;
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  ImGui::SetNextWindowPos(ImVec2(centre.x - 150.0f, centre.y - 50.0f), ImGuiCond_Appearing);
  bool confirm = false, cancel = false;
  const std::string title = t(d.ctx, "library.delete") + "###schem_library_delete";
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
    ImGui::TextUnformatted(delete_question(d.ctx, paths).c_str());
    const std::vector<std::string> names = delete_list(paths);
    if (!names.empty()) {
      ImGui::Dummy(ImVec2(0.0f, 4.0f));
      ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().text_muted.vec4());
      for (const std::string& n : names) ImGui::TextUnformatted(n.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    const ImGuiIO& io = ImGui::GetIO();
    const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter);
    if (!io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper && ImGui::IsKeyPressed(enter, false)) {
      confirm = true;
      ImGui::GetIO().KeysDown[enter] = false;  // consumed: no other control sees this press
    }
    if (!confirm) {
      const std::string yes = t(d.ctx, "library.confirm");
      if (widgets::named_item(ImGui::Button(yes.c_str()), yes)) confirm = true;
      ImGui::SameLine();
    }
    const std::string no = t(d.ctx, "library.cancel");
    if (widgets::named_item(ImGui::Button(no.c_str()), no)) cancel = true;
  }
  ImGui::End();
  if (confirm) {
    confirm_delete(d);
  } else if (cancel) {
    d.lib.pending_delete.reset();
  }
}

}  // namespace quarrend::app::schematic_library

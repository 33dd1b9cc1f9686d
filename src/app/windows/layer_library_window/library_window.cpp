#include "app/windows/layer_library_window/library_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <string_view>

#include "app/panels/brushes_panel/brushes_panel.hpp"
#include "app/panels/constraints_panel/panel_icons.hpp"
#include "app/windows/layer_library_window/library_model.hpp"
#include "app/windows/layer_library_window/signatures.hpp"
#include "app/panels/layers_editors/preview_split.hpp"
#include "app/kit/widgets/layer_icons.hpp"
#include "app/panels/layers_panel/tab/tile_grid.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/modal_confirm.hpp"
#include "app/kit/widgets/path_drag.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "io/project_file/layer_file.hpp"
#include "io/project_file/layer_library.hpp"

namespace quarrend::app::layer_library_window {

namespace fs = std::filesystem;

namespace {

constexpr float kFolderW = 72.0f;
constexpr float kFolderH = 54.0f;

std::string t(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

ImTextureID tex_id(const render::UiTexture& tex) { return reinterpret_cast<ImTextureID>(tex.id); }

void drag_source(const std::vector<fs::path>& paths, std::string_view label) {
  widgets::drag_paths_source(kPathsPayload, paths, label);
}

std::optional<std::vector<fs::path>> drop_target(ImU32 outline, float grow) {
  return widgets::drop_paths_target(kPathsPayload, outline, grow);
}

struct FolderResponse {
  widgets::Response response;
  bool double_clicked = false;
};

FolderResponse folder_tile(std::string_view name, size_t count) {
  const float s = widgets::px_per_point();
  const theme::ThemeTokens tk = theme::tk();
  FolderResponse out;
  const std::string id = "##folder_" + std::string(name);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(kFolderW * s, kFolderH * s));
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  r.secondary_clicked = r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  out.double_clicked = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  out.response = widgets::named(r, name);
  if (!ImGui::IsItemVisible()) return out;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = r.min, b = r.max;
  dl->AddRectFilled(a, b, tk.bg_raised.u32(), 5.0f * s);
  // A folder drawn as a tab over a body, 27 points square, centred 6 points above the middle.
  const float side = 27.0f * s;
  const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f - 6.0f * s);
  const ImVec2 fa(c.x - side * 0.5f, c.y - side * 0.35f), fb(c.x + side * 0.5f, c.y + side * 0.4f);
  dl->AddRectFilled(ImVec2(fa.x, fa.y - side * 0.12f), ImVec2(fa.x + side * 0.42f, fa.y + 2.0f * s), tk.text_muted.u32(),
                    2.0f * s);
  dl->AddRectFilled(fa, fb, tk.text_muted.u32(), 2.0f * s);
  ImFont* font = theme::font_of(theme::TextStyleId::Section);
  if (count > 0) {
    const std::string n = std::to_string(count);
    const ImVec2 ns = font->CalcTextSizeA(10.0f * s, FLT_MAX, 0.0f, n.c_str());
    dl->AddText(font, 10.0f * s, ImVec2(b.x - 4.0f * s - ns.x, a.y + 2.0f * s), tk.text.u32(), n.c_str());
  }
  std::string shown(name);
  const float max_w = (kFolderW - 6.0f) * s;
  const float size = 10.0f * s;
  while (!shown.empty() && font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.c_str()).x > max_w) {
    do {
      shown.pop_back();
    } while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80);
    if (shown.empty()) break;
    if (font->CalcTextSizeA(size, FLT_MAX, 0.0f, (shown + "\xE2\x80\xA6").c_str()).x <= max_w) {
      shown += "\xE2\x80\xA6";
      break;
    }
  }
  const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.c_str());
  const ImVec2 ta((a.x + b.x - ts.x) * 0.5f, b.y - 3.0f * s - ts.y);
  dl->PushClipRect(a, b, true);
  dl->AddRectFilled(ImVec2(ta.x - 3.0f * s, ta.y - 1.0f * s), ImVec2(ta.x + ts.x + 3.0f * s, ta.y + ts.y + 1.0f * s),
                    IM_COL32(0, 0, 0, 150), 3.0f * s);
  dl->AddText(font, size, ta, IM_COL32(255, 255, 255, 255), shown.c_str());
  dl->PopClipRect();
  dl->AddRect(a, b, r.hovered ? tk.border_strong.u32() : tk.border.u32(), 5.0f * s, 0, 1.0f * s);
  if (r.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(name.size()), name.data());
  return out;
}

// Starts the next tile on the same row when it still fits.
void wrap_next(float tile_w) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const float next = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + tile_w;
  if (next <= right) ImGui::SameLine();
}

void draw_toolbar(const LibraryDeps& d, const WindowHooks& hooks, LibFrame& f) {
  AppContext& ctx = d.ctx;
  const widgets::Icon folder_icon = constraints_panel::panel_icon(hooks.textures, constraints_panel::PanelIcon::Folder);
  if (widgets::named(widgets::icon_button(folder_icon, "##library_folder"), t(ctx, "layer_library.folder")).clicked) {
    if (const std::optional<fs::path> root = io::layer_library::root()) {
      std::error_code ec;
      fs::create_directories(*root, ec);  // opening a missing folder fails anyway; nothing to report
      if (ctx.services) brushes_panel::open_in_file_explorer(*ctx.services, *root);
    }
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(ctx, "layer_library.folder").c_str());
  ImGui::SameLine();
  const std::string reload = t(ctx, "layer_library.reload");
  const std::string import = t(ctx, "layer_library.import");
  const std::string clear = t(ctx, "layer_library.clear");
  const ImGuiStyle& st = ImGui::GetStyle();
  const float buttons = ImGui::CalcTextSize(import.c_str()).x + ImGui::CalcTextSize(clear.c_str()).x +
                        4.0f * st.FramePadding.x + 3.0f * st.ItemSpacing.x + 28.0f * widgets::px_per_point();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - buttons, 60.0f));
  widgets::named_item(ImGui::InputTextWithHint("##lib_search", t(ctx, "layer_library.search").c_str(), &d.lib.search),
                      "layer_library_search");
  ImGui::SameLine();
  if (constraints_panel::panel_icon_button(hooks.textures, constraints_panel::PanelIcon::Refresh, "##lib_reload", reload)
          .clicked) {
    f.reload = true;
  }
  ImGui::SameLine();
  if (widgets::named_item(ImGui::Button(import.c_str()), import)) f.import = true;
  ImGui::SameLine();
  if (widgets::named_item(ImGui::Button(clear.c_str()), clear)) f.clear = true;
}

void draw_chips(const LibraryDeps& d, const WindowHooks& hooks, LibFrame& f) {
  // Chips as in the layers panel: framed buttons with inner room, so six chips all on are six
  // chips and not one band of the selection colour.
  const float px = widgets::px_per_point();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f * px, 2.0f * px));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5.0f * px, 0.0f));
  const widgets::Icon filter = layers::layer_icon(hooks.textures, layers::LayerIcon::Filter);
  const float side = 11.0f * widgets::px_per_point();
  if (filter) {
    ImGui::Image(*filter, ImVec2(side, side));
  } else {
    ImGui::Dummy(ImVec2(side, side));
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(d.ctx, "layer.cat_filter").c_str());
  for (uint8_t cat : kShownCategories) {
    const std::string label = t(d.ctx, kCategoryLabelKeys[cat]);
    ImGui::SameLine();
    // A chip that no longer fits in the row starts the next one (the longer languages' names).
    if (ImGui::GetContentRegionAvail().x < ImGui::CalcTextSize(label.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x) {
      ImGui::NewLine();
    }
    ImGui::PushID(cat);
    const bool clicked = widgets::chip(d.lib.cats[cat], label);
    widgets::named(widgets::last_item(), "chip_" + label);
    if (clicked) f.toggle_cat = cat;
    if (ImGui::IsItemHovered() &&
        (ImGui::IsMouseClicked(ImGuiMouseButton_Middle) || ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
      f.isolate_cat = cat;
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar(2);
}

void draw_breadcrumbs(const LibraryDeps& d, LibFrame& f) {
  const std::optional<fs::path> root = io::layer_library::root();
  const ImU32 accent = theme::tk().accent.u32();
  const auto crumb = [&](const char* label, const fs::path& rel) {
    if (ImGui::Button(label) && !(rel.empty() && d.lib.dir.empty())) f.go_to = rel;
    widgets::named(widgets::last_item(), "crumb:" + rel.generic_string());
    if (auto dropped = drop_target(accent, 2.0f); dropped && root) f.move = std::pair{*dropped, *root / rel};
  };
  ImGui::PushID("crumbs");
  crumb("\xE2\x8C\x82##root", {});  // a house
  fs::path so_far;
  int n = 0;
  for (const fs::path& part : d.lib.dir) {
    if (part.empty() || part == "." || part == "..") continue;
    so_far /= part;
    ImGui::SameLine();
    ImGui::TextUnformatted("\xE2\x80\xBA");
    ImGui::SameLine();
    ImGui::PushID(n++);
    crumb((part.string() + "##crumb").c_str(), so_far);
    ImGui::PopID();
  }
  ImGui::PopID();
}

// One context-menu entry with its icon; true when clicked (the menu is then closed).
bool menu_entry(const widgets::Icon& icon, const std::string& text) {
  const bool clicked = widgets::named(widgets::menu_button(icon, text), text).clicked;
  if (clicked) ImGui::CloseCurrentPopup();
  return clicked;
}

bool menu_entry(const WindowHooks& hooks, layers::LayerIcon icon, const std::string& text) {
  return menu_entry(layers::layer_icon(hooks.textures, icon), text);
}

void folder_menu(const LibraryDeps& d, const WindowHooks& hooks, const io::layer_library::FolderEntry& folder,
                 LibFrame& f) {
  if (!ImGui::BeginPopupContextItem("folder_menu")) return;
  if (menu_entry(hooks, layers::LayerIcon::Edit, t(d.ctx, "library.rename"))) {
    f.start_rename = std::pair{folder.path, folder.name};
  }
  if (menu_entry(hooks, layers::LayerIcon::Delete, t(d.ctx, "layer_library.delete"))) {
    f.delete_paths = std::vector<fs::path>{folder.path};
  }
  ImGui::EndPopup();
}

void draw_folders(const LibraryDeps& d, const WindowHooks& hooks, const std::vector<size_t>& visible, LibFrame& f) {
  const float s = widgets::px_per_point();
  for (size_t k = 0; k < visible.size(); ++k) {
    const io::layer_library::FolderEntry& folder = d.lib.folders[visible[k]];
    ImGui::PushID(static_cast<int>(visible[k]));
    if (d.lib.rename && d.lib.rename->first == folder.path) {
      if (d.lib.rename_focus) {
        ImGui::SetKeyboardFocusHere();
        d.lib.rename_focus = false;
      }
      ImGui::SetNextItemWidth(kFolderW * s);
      ImGui::InputText("##rename", &d.lib.rename->second);
      widgets::named(widgets::last_item(), "layer_library_rename");
      if (ImGui::IsItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        f.cancel_rename = true;
      } else if (ImGui::IsItemDeactivated()) {
        f.commit_rename = std::pair{folder.path, d.lib.rename->second};
      }
    } else {
      const FolderResponse r = folder_tile(folder.name, folder.count);
      drag_source({folder.path}, folder.name);
      if (auto dropped = drop_target(IM_COL32(255, 200, 80, 255), 0.0f)) {
        std::erase(*dropped, folder.path);
        if (!dropped->empty()) f.move = std::pair{*dropped, folder.path};
      }
      if (r.double_clicked) f.go_to = io::layer_library::rel_path(folder.path);
      folder_menu(d, hooks, folder, f);
    }
    ImGui::PopID();
    if (k + 1 < visible.size()) wrap_next(kFolderW * s);
  }
}

void layer_menu(const LibraryDeps& d, const WindowHooks& hooks, size_t index, LibFrame& f) {
  if (!ImGui::BeginPopupContextItem("layer_menu")) return;
  const bool many = d.lib.multi.contains(index) && d.lib.multi.size() > 1;
  const std::string suffix = many ? " (" + std::to_string(d.lib.multi.size()) + ")" : "";
  if (menu_entry(hooks, layers::LayerIcon::Apply, t(d.ctx, "layer_library.add_to_project") + suffix)) f.add = index;
  if (!many && menu_entry(hooks, layers::LayerIcon::Edit, t(d.ctx, "layer_library.edit"))) f.edit = index;
  if (menu_entry(hooks, layers::LayerIcon::Delete, t(d.ctx, "layer_library.delete") + suffix)) f.del = index;
  ImGui::EndPopup();
}

void draw_layer_tiles(const LibraryDeps& d, const WindowHooks& hooks, const std::vector<size_t>& indices, LibFrame& f) {
  const float s = widgets::px_per_point();
  for (size_t k = 0; k < indices.size(); ++k) {
    const size_t i = indices[k];
    const io::layer_library::LayerEntry& e = d.lib.layers[i];
    layers_panel::TileLook look;
    look.name = e.header.name;
    look.fill = e.header.color;
    look.contrast = e.header.color;
    std::optional<render::UiTexture> thumb;
    if (e.header.kind == io::LayerTag::Object) thumb = object_thumbnail(d.lib, hooks, e.path, f.thumb_budget);
    if (thumb) {
      look.texture = thumb;
      look.fill.reset();
    } else if (e.header.block && hooks.tile_texture) {
      if (auto tex = hooks.tile_texture(*e.header.block)) {
        look.texture = tex->texture;
        look.contrast = tex->average;
        if (e.header.kind == io::LayerTag::GroundCover) look.fill = tex->average;
      }
    }
    look.selected = d.lib.selected == i || d.lib.multi.contains(i);
    if (e.header.count > 1) look.count = e.header.count;
    ImGui::PushID(static_cast<int>(i));
    const layers_panel::TileResponse r = layers_panel::layer_tile(look);
    drag_source(drag_paths(d.lib, i), e.header.name);
    if (r.response.clicked) {
      if (ImGui::GetIO().KeyCtrl) {
        f.ctrl_click = i;
      } else {
        f.click = i;
      }
    }
    if (r.double_clicked) f.add = i;
    layer_menu(d, hooks, i, f);
    ImGui::PopID();
    if (k + 1 < indices.size()) wrap_next(layers_panel::kTileWidth * s);
  }
}

void draw_list(const LibraryDeps& d, const WindowHooks& hooks, LibFrame& f) {
  ImGui::BeginChild("##lib_list");
  // The background: a click target under everything, with the create-folder menu.
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::InvisibleButton("layer_lib_bg", ImGui::GetContentRegionAvail());
  ImGui::SetItemAllowOverlap();
  if (ImGui::BeginPopupContextItem("layer_lib_bg_menu")) {
    const widgets::Icon folder = constraints_panel::panel_icon(hooks.textures, constraints_panel::PanelIcon::Folder);
    if (menu_entry(folder, t(d.ctx, "library.create_folder"))) f.create_folder = true;
    ImGui::EndPopup();
  }
  ImGui::SetCursorPos(start);
  const std::string search = lower(d.lib.search);
  const std::vector<size_t> folders = filtered_library_folders(d.lib, search);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f, 3.0f));
  if (!folders.empty()) {
    ImGui::Dummy(ImVec2(0, 6));
    widgets::section_header(t(d.ctx, "layer_library.folders"));
    ImGui::Dummy(ImVec2(0, 6));
    draw_folders(d, hooks, folders, f);
  }
  const auto groups = filtered_library_layers(d.lib, search);
  for (const auto& [cat, indices] : groups) {
    ImGui::Dummy(ImVec2(0, 6));
    widgets::section_header(t(d.ctx, kCategoryLabelKeys[cat]));
    ImGui::Dummy(ImVec2(0, 6));
    draw_layer_tiles(d, hooks, indices, f);
  }
  if (groups.empty()) {
    ImGui::Dummy(ImVec2(0, 6));
    const std::string text = d.lib.layers.empty()
                                 ? t(d.ctx, "layer_library.empty")
                                 : d.ctx.locale.getf("layer_library.no_match", {std::to_string(d.lib.layers.size())});
    ImGui::TextUnformatted(text.c_str());
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

void centred_text(const std::string& text, float w, float h) {
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(at.x + std::max((w - ts.x) * 0.5f, 0.0f), at.y + std::max((h - ts.y) * 0.5f, 0.0f)));
  ImGui::TextUnformatted(text.c_str());
}

void draw_combined_components(const LibraryDeps& d, const WindowHooks& hooks, const std::vector<CompRow>& rows) {
  const float s = widgets::px_per_point();
  for (const CompRow& row : rows) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + 18.0f * s, a.y + 18.0f * s);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, IM_COL32(row.color[0], row.color[1], row.color[2], 255), 3.0f * s);
    if (row.block && hooks.tile_texture) {
      if (auto tex = hooks.tile_texture(*row.block)) {
        dl->AddImageRounded(tex_id(tex->texture), a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 3.0f * s);
      }
    }
    ImGui::Dummy(ImVec2(18.0f * s, 18.0f * s));
    ImGui::SameLine();
    ImGui::TextUnformatted(row.name.c_str());
    const std::string cat = t(d.ctx, kCategoryLabelKeys[std::min<size_t>(row.category, kCategoryCount - 1)]);
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(cat.c_str()).x,
                             ImGui::GetCursorPosX()));
    ImGui::TextUnformatted(cat.c_str());
  }
}

void draw_library_preview(const LibraryDeps& d, const WindowHooks& hooks, float w, float h) {
  if (!d.lib.edit) return;
  const std::string none = t(d.ctx, "layer_library.no_preview");
  const core::ExportedLayer& layer = d.lib.edit->layer;
  if (std::holds_alternative<core::ExportedLayer::Combined>(layer.kind)) {
    const std::vector<CompRow> rows = combined_rows(layer);
    if (rows.empty()) {
      centred_text(none, w, h);
      return;
    }
    ImGui::BeginChild("layer_lib_components");
    draw_combined_components(d, hooks, rows);
    ImGui::EndChild();
    return;
  }
  if (const auto* objects = std::get_if<core::ObjectLayer>(&layer.kind)) {
    // The first entry's trunk variant as the cycle shows it now, else its own schematic.
    std::optional<preview_widget::TrunkVariant> variant;
    const core::Schematic* shown = nullptr;
    if (!objects->schematics.empty()) {
      const core::SchematicEntry& first = objects->schematics.front();
      if (hooks.trunk_variant) variant = hooks.trunk_variant(first);
      shown = variant ? &variant->schematic : first.schematic.get();
    }
    if (shown && hooks.gpu && hooks.draw_orbit) {
      hooks.draw_orbit(*shown, std::clamp(w, 160.0f, 560.0f));
    } else {
      centred_text(none, w, h);
    }
    return;
  }
  const std::optional<layer_preview::SceneBuilder> builder = scene_builder(d.ctx.project.get(), layer);
  if (!builder || !hooks.gpu) {
    centred_text(none, w, h);
    return;
  }
  if (hooks.draw_scene) hooks.draw_scene(*d.lib.edit, *builder);
}

void draw_preview_pane(const LibraryDeps& d, const WindowHooks& hooks, LibFrame& f, float w, float h) {
  if (d.lib.selected) {
    const size_t i = *d.lib.selected;
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    const float bw = std::max((ImGui::GetContentRegionAvail().x - 2.0f * sp) / 3.0f, 24.0f);
    const auto action = [&](layers::LayerIcon which, std::string_view key) {
      const std::string text = t(d.ctx, key);
      return widgets::named(widgets::action_button(layers::layer_icon(hooks.textures, which), text, bw), text).clicked;
    };
    if (action(layers::LayerIcon::Apply, "layer_library.add_to_project")) f.add = i;
    ImGui::SameLine();
    if (action(layers::LayerIcon::Edit, "layer_library.edit")) f.edit = i;
    ImGui::SameLine();
    if (action(layers::LayerIcon::Delete, "layer_library.delete")) f.del = i;
    ImGui::Separator();
  }
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  draw_library_preview(d, hooks, avail.x > 0 ? avail.x : w, avail.y > 0 ? avail.y : h);
}

void handle_keys(const LibraryDeps& d, const WindowHooks& hooks, LibFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  const bool no_mods = !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
  if (!io.WantTextInput && no_mods && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false)) {
      if (!d.lib.multi.empty()) {
        f.del = *d.lib.multi.begin();
      } else if (d.lib.selected) {
        f.del = *d.lib.selected;
      }
    }
    if (!d.lib.rename && !d.lib.dir.empty() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false)) {
      f.go_to = d.lib.dir.parent_path();
    }
  }
  if (hooks.input && hooks.keymap && ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows)) {
    const bool back = hooks.keymap->pressed(*hooks.input, InputAction::LibraryBack);
    const bool forward = hooks.keymap->pressed(*hooks.input, InputAction::LibraryForward);
    if (back != forward) f.history_forward = forward;
  }
}

}  // namespace

std::optional<render::UiTexture> object_thumbnail(LayerLibraryState& lib, const WindowHooks& hooks, const fs::path& path,
                                                  int& budget) {
  if (auto it = lib.thumbs.find(path); it != lib.thumbs.end()) return it->second;
  if (budget <= 0) {
    if (hooks.request_repaint) hooks.request_repaint();
    return std::nullopt;
  }
  --budget;
  std::optional<render::UiTexture> made;
  if (hooks.render_thumbnail) {
    if (Result<core::ExportedLayer> read = io::load_layer(path)) made = hooks.render_thumbnail(*read, path);
  }
  lib.thumbs[path] = made;
  return made;
}

void apply_requests(const LibraryDeps& d, LibFrame& f) {
  LayerLibraryState& lib = d.lib;
  if (f.toggle_cat) toggle_category(lib, *f.toggle_cat);
  if (f.isolate_cat) isolate_category(lib, *f.isolate_cat);
  if (f.ctrl_click) ctrl_click(lib, *f.ctrl_click);
  if (f.click) {
    lib.multi.clear();
    select_library_layer(d, *f.click);
  }
  if (f.edit) edit_library_layer(d, *f.edit);
  if (f.add) add_to_project(d, *f.add);
  if (f.del) {
    std::vector<fs::path> paths;
    for (size_t i : batch_or_single(lib, *f.del)) {
      if (i < lib.layers.size()) paths.push_back(lib.layers[i].path);
    }
    lib.pending_delete = std::move(paths);
  }
  if (f.move) move_items(d, f.move->first, f.move->second);
  if (f.create_folder) create_library_folder(d);
  if (f.start_rename) {
    lib.rename = f.start_rename;
    lib.rename_focus = true;
  }
  if (f.cancel_rename) lib.rename.reset();
  if (f.commit_rename) {
    lib.rename.reset();
    Result<fs::path> renamed = io::layer_library::rename_folder(f.commit_rename->first, f.commit_rename->second);
    if (!renamed) d.ctx.set_status(d.ctx.locale.getf("layer_library.save_failed", {renamed.error().to_string()}));
    refresh_layer_library(lib);
  }
  if (f.delete_paths) lib.pending_delete = *f.delete_paths;
  if (f.go_to) {
    go_to_folder(lib, *f.go_to);
  } else if (f.history_forward) {
    history_step(lib, *f.history_forward);
  }
  if (f.reload) refresh_layer_library(lib);
  if (f.import) import_layers(d);
  if (f.clear) lib.clear_pending = true;
  if (f.closed) {
    flush_library_layer(d);
    lib.pick.reset();
  }
}

void draw_layer_library_window(const LibraryDeps& d, const WindowHooks& hooks) {
  LayerLibraryState& lib = d.lib;
  LibFrame f;
  if (lib.open) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 centre = vp->GetWorkCenter();
    ImGui::SetNextWindowSize(ImVec2(860, 520), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(centre.x - 430, centre.y - 260), ImGuiCond_FirstUseEver);
    if (lib.raise) {
      lib.raise = false;
      ImGui::SetNextWindowFocus();
    }
    bool open = true;
    const std::string title = t(d.ctx, "layer_library.title") + "###layer_library_window";
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
      const ImVec2 avail = ImGui::GetContentRegionAvail();
      const float left = std::min(std::max(avail.x - 220.0f, 220.0f), std::max(lib.split * avail.x, 220.0f));
      ImGui::BeginChild("##lib_left", ImVec2(left, avail.y));
      draw_toolbar(d, hooks, f);
      draw_chips(d, hooks, f);
      draw_breadcrumbs(d, f);
      ImGui::Separator();
      draw_list(d, hooks, f);
      ImGui::EndChild();
      float share = lib.split;
      draw_preview_split(share, [&](float w, float h) { draw_preview_pane(d, hooks, f, w, h); }, avail.x, avail.y,
                         left);
      lib.split = share;
      handle_keys(d, hooks, f);
    }
    ImGui::End();
    if (!open) {
      lib.open = false;
      f.closed = true;
    }
  }
  apply_requests(d, f);
  if (!lib.pending_delete.empty()) draw_layer_library_delete_confirm(d);
  if (lib.clear_pending) draw_layer_library_clear_confirm(d);
}

void draw_layer_library_delete_confirm(const LibraryDeps& d) {
  const std::string body = delete_body(d.ctx, d.lib);
  const std::optional<bool> yes =
      widgets::modal_confirm(t(d.ctx, "layer_library.delete_title"), [&] { ImGui::TextWrapped("%s", body.c_str()); },
                             t(d.ctx, "layer_library.delete"), t(d.ctx, "dialog.cancel"));
  if (!yes) return;
  if (*yes) {
    delete_pending(d);
  } else {
    d.lib.pending_delete.clear();
  }
}

void draw_layer_library_clear_confirm(const LibraryDeps& d) {
  const std::string body =
      d.ctx.locale.getf("layer_library.clear_body", {std::to_string(io::layer_library::scan_all().size())});
  const std::string warning = t(d.ctx, "layer_library.clear_warning");
  const std::optional<bool> yes = widgets::modal_confirm(
      t(d.ctx, "layer_library.clear_title"),
      [&] {
        ImGui::TextWrapped("%s", body.c_str());
        ImGui::TextWrapped("%s", warning.c_str());
      },
      t(d.ctx, "layer_library.clear_confirm"), t(d.ctx, "dialog.cancel"));
  if (!yes) return;
  d.lib.clear_pending = false;
  if (*yes) clear_library(d);
}

void draw_lib_name_clash_dialog(const LibraryDeps& d) {
  if (d.lib.name_clashes.empty()) return;
  const LayerNameClash& clash = d.lib.name_clashes.front();
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  ImGui::SetNextWindowPos(ImVec2(centre.x - 200, centre.y - 50), ImGuiCond_FirstUseEver);
  bool open = true;
  std::optional<ClashChoice> choice;
  const std::string title = t(d.ctx, "layer_library.name_clash_title") + "###layer_lib_name_clash";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
    const std::string cat = t(d.ctx, kCategoryLabelKeys[std::min<size_t>(clash.category, kCategoryCount - 1)]);
    ImGui::TextUnformatted(d.ctx.locale.getf("layer_library.name_clash_body", {cat}).c_str());
    ImGui::Dummy(ImVec2(0, 12));
    const std::string copy = t(d.ctx, "layer_library.name_clash_copy");
    const std::string over = t(d.ctx, "layer_library.name_clash_overwrite");
    const std::string cancel = t(d.ctx, "dialog.cancel");
    if (widgets::named_item(ImGui::Button(copy.c_str()), copy)) choice = ClashChoice::Copy;
    ImGui::SameLine();
    if (widgets::named_item(ImGui::Button(over.c_str()), over)) choice = ClashChoice::Overwrite;
    ImGui::SameLine();
    if (widgets::named_item(ImGui::Button(cancel.c_str()), cancel)) choice = ClashChoice::Cancel;
  }
  ImGui::End();
  if (!open && !choice) choice = ClashChoice::Cancel;
  if (choice) answer_name_clash(d, *choice);
}

}  // namespace quarrend::app::layer_library_window

// The namespaced id editor.
//
//   pure parts     split_id, known_namespaces, name_candidates, popup_origin
//   sizes          popup_width, the fields' padding
//   one field      text_field, autocomplete_popup (activation, keys, rows, dismissal)
//   the widget     namespaced_id_edit
#include "app/kit/block_widgets/id_edit.hpp"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/text/case.hpp"

namespace quarrend::app::block_widgets {
namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the lower-case form of `hay` contains `needle_lower`. Ids are nearly always ASCII, whose
// full Unicode lower case is the ASCII one, so they are compared in place without a copy.
bool contains_lowered(std::string_view hay, std::string_view needle_lower) {
  if (!is_ascii(hay)) return core::to_lower_unicode(hay).find(needle_lower) != std::string::npos;
  if (needle_lower.size() > hay.size()) return false;
  const auto match = std::search(hay.begin(), hay.end(), needle_lower.begin(), needle_lower.end(),
                                 [](char h, char n) { return ascii_lower(h) == n; });
  return match != hay.end() || needle_lower.empty();
}

ImGuiID memory_key(ImGuiID container, std::string_view memory, std::string_view part, uint32_t salt) {
  ImGuiID seed = ImHashStr(memory.data(), memory.size(), container);
  seed = ImHashStr(part.data(), part.size(), seed);
  return ImHashData(&salt, sizeof salt, seed);
}

// Which suggestion list of the window is shown: one at a time, as with the toolkit's popups,
// where opening one closes its sibling.
ImGuiID shown_list_key() { return ImHashStr("ac_popup_shown"); }

void storage_remove(ImGuiStorage& storage, ImGuiID key) {
  for (int i = 0; i < storage.Data.Size; ++i) {
    if (storage.Data[i].key == key) {
      storage.Data.erase(storage.Data.Data + i);
      return;
    }
  }
}

bool key_pressed(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  return index >= 0 && ImGui::IsKeyPressed(index, true);
}

bool contains_inclusive(const ImRect& r, ImVec2 p) {
  return p.x >= r.Min.x && p.x <= r.Max.x && p.y >= r.Min.y && p.y <= r.Max.y;
}

// What one text field did this frame.
struct Field {
  std::string_view part;  // "ns" or "name"
  ImRect rect;
  bool active = false;
  bool activated = false;
  bool deactivated = false;
  bool clicked = false;
  bool edited = false;
};

Field text_field(const char* id, std::string_view part, std::string& text, float width_points) {
  ImGui::SetNextItemWidth(width_points * widgets::px_per_point());
  Field f;
  f.part = part;
  f.edited = ImGui::InputText(id, &text);
  f.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  f.active = ImGui::IsItemActive();
  f.activated = ImGui::IsItemActivated();
  f.deactivated = ImGui::IsItemDeactivated();
  f.clicked = ImGui::IsItemHovered() && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                                        ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                                        ImGui::IsMouseClicked(ImGuiMouseButton_Middle));
  widgets::Response r = widgets::last_item();
  r.changed = f.edited;
  widgets::named(r, part == "ns" ? "namespace" : "name");
  return f;
}

// Thumbnails of a name list: the cache and the namespace the names belong to.
struct RowThumbs {
  const BlockThumbs* cache = nullptr;
  std::string_view ns;
  std::string full_id(std::string_view name) const { return std::string(ns) + ":" + std::string(name); }
};

float points(float v) { return v * widgets::px_per_point(); }

// A row's text centred in its height, cut with an ellipsis at `right`, never wrapped; in the
// selection's text colour when selected.
void row_text(const widgets::Response& row, std::string_view text, bool selected, float right) {
  const float h = ImGui::GetTextLineHeight();
  const float top = (row.min.y + row.max.y - h) * 0.5f;
  if (selected) ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().on_accent.vec4());
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), ImVec2(row.min.x, top), ImVec2(right, top + h), right, right,
                            text.data(), text.data() + text.size(), nullptr);
  if (selected) ImGui::PopStyleColor();
}

// The suggestion list of one field: decides whether it is shown, moves the highlight, draws the
// rows and handles Enter, clicks, Escape and presses outside. Gives the candidate taken, if any.
std::optional<std::string> autocomplete_popup(ImGuiID container, const Field& f, uint32_t salt,
                                              const std::function<std::vector<std::string>()>& build,
                                              const RowThumbs* thumbs) {
  ImGuiStorage& st = *ImGui::GetStateStorage();
  const ImGuiID open_key = memory_key(container, "ac_popup", f.part, salt);
  const ImGuiID sel_key = memory_key(container, "ac_popup_sel", f.part, salt);
  const ImGuiID dismissed_key = memory_key(container, "ac_dismissed", f.part, salt);
  const bool open = st.GetBool(open_key, false) && static_cast<ImGuiID>(st.GetInt(shown_list_key(), 0)) == open_key;
  const bool enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  const auto close = [&] { st.SetBool(open_key, false); };

  if (st.GetBool(dismissed_key, false) && !f.activated && !f.clicked && !f.edited) {
    st.SetBool(dismissed_key, true);
    return std::nullopt;
  }
  // Enter ends the edit in the same frame it is pressed: the field then counts as active once more.
  if (!f.active && !open && !(f.deactivated && enter)) {
    st.SetBool(dismissed_key, false);
    return std::nullopt;
  }
  const std::vector<std::string> candidates = build();
  if (candidates.empty()) return std::nullopt;

  const bool down = key_pressed(ImGuiKey_DownArrow);
  const bool up = key_pressed(ImGuiKey_UpArrow);
  size_t sel = static_cast<size_t>(std::max(st.GetInt(sel_key, 0), 0));
  if (down) ++sel;
  if (up && sel > 0) --sel;
  sel = std::min(sel, candidates.size() - 1);
  if (enter) {
    storage_remove(st, sel_key);
    close();
    return candidates[sel];
  }
  st.SetInt(sel_key, static_cast<int>(sel));
  st.SetBool(open_key, true);
  st.SetInt(shown_list_key(), static_cast<int>(open_key));

  const ImGuiStyle& style = ImGui::GetStyle();
  const theme::Style look = theme::style_for(theme::variant_of(style));
  const bool with_thumbs = thumbs != nullptr && thumbs->cache != nullptr;
  const float width = popup_width(candidates, with_thumbs);
  float row_h = points(look.interact_size.y);
  if (with_thumbs) row_h = std::max(row_h, points(32.0f) + 2.0f * style.FramePadding.y);
  const float height = static_cast<float>(std::min(candidates.size(), kVisibleSuggestions)) * (row_h + style.ItemSpacing.y);
  const ImVec2 size(width + 2.0f * style.WindowPadding.x, height + 2.0f * style.WindowPadding.y);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImRect screen(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                                viewport->WorkPos.y + viewport->WorkSize.y));
  ImGui::SetNextWindowPos(popup_origin(f.rect, size, screen));
  ImGui::SetNextWindowSize(size);
  char name[40];
  std::snprintf(name, sizeof name, "##ac_popup_%08x", open_key);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoCollapse;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_PopupBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, style.PopupBorderSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
  const bool visible = ImGui::Begin(name, nullptr, kFlags);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  // The field's window comes to the front when clicked; the list stays above it.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  const ImRect popup_rect(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
  std::optional<size_t> picked;
  if (visible) {
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
    ImGui::BeginChild("##rows", ImVec2(width, height), false, ImGuiWindowFlags_NoNav);
    for (size_t i = 0; i < candidates.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const bool selected = i == sel;
      // With thumbnails the row draws its own text, so that it stops short of the picture.
      const bool clicked =
          widgets::toggle_label(selected, with_thumbs ? std::string("##row") : candidates[i], 0.0f, row_h);
      widgets::Response r = widgets::last_item();
      r.clicked = clicked;
      widgets::named(r, candidates[i]);
      if (with_thumbs) {
        row_text(r, candidates[i], selected, r.max.x - points(32.0f) - style.ItemSpacing.x);
        const std::string full = thumbs->full_id(candidates[i]);
        if (const std::optional<ImTextureID> tex = thumbs->cache->lookup(full)) {
          const float side = points(32.0f);
          const ImVec2 at(r.max.x - side, (r.min.y + r.max.y - side) * 0.5f);
          ImGui::GetWindowDrawList()->AddImage(*tex, at, ImVec2(at.x + side, at.y + side));
        }
        if (ImGui::IsItemVisible()) thumbs->cache->request(full);
      }
      if (selected && (up || down)) ImGui::SetScrollHereY(0.5f);
      if (clicked) picked = i;
      ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  widgets::Response list;
  list.min = popup_rect.Min;
  list.max = popup_rect.Max;
  widgets::named(list, "suggestions");
  ImGui::End();

  if (picked || key_pressed(ImGuiKey_Escape)) close();
  const ImGuiIO& io = ImGui::GetIO();
  const bool pressed = std::any_of(std::begin(io.MouseClicked), std::end(io.MouseClicked), [](bool b) { return b; });
  const bool outside = pressed && ImGui::IsMousePosValid() && !contains_inclusive(f.rect, io.MousePos) &&
                       !contains_inclusive(popup_rect, io.MousePos);
  if (outside) close();
  st.SetBool(dismissed_key, outside);
  if (picked) return candidates[*picked];
  return std::nullopt;
}

}  // namespace

std::optional<ImTextureID> BlockThumbs::lookup(const std::string& id) const {
  if (table == nullptr) return std::nullopt;
  const auto it = table->find(id);
  if (it == table->end() || !it->second) return std::nullopt;
  return reinterpret_cast<ImTextureID>(it->second->id);
}

void BlockThumbs::request(const std::string& id) const {
  if (queue == nullptr || (table != nullptr && table->contains(id))) return;
  if (std::find(queue->begin(), queue->end(), id) != queue->end()) return;
  queue->push_back(id);
}

SplitId split_id(std::string_view value) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) return {"minecraft", std::string(value)};
  return {std::string(value.substr(0, colon)), std::string(value.substr(colon + 1))};
}

std::vector<std::string> known_namespaces(std::span<const std::string> ids) {
  std::set<std::string, std::less<>> others;
  for (const std::string& id : ids) {
    const size_t colon = id.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view ns = std::string_view(id).substr(0, colon);
    if (ns != "minecraft" && !others.contains(ns)) others.emplace(ns);
  }
  std::vector<std::string> out;
  out.reserve(others.size() + 1);
  out.emplace_back("minecraft");
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

std::vector<std::string> name_candidates(std::span<const std::string> list, std::string_view ns, std::string_view typed,
                                         size_t limit) {
  const std::string needle = core::to_lower_unicode(typed);
  std::vector<std::string> out;
  for (const std::string& entry : list) {
    if (out.size() >= limit) break;
    const std::string_view e = entry;
    if (e.size() <= ns.size() || e.compare(0, ns.size(), ns) != 0 || e[ns.size()] != ':') continue;
    const std::string_view rest = e.substr(ns.size() + 1);
    if (!typed.empty() && !contains_lowered(rest, needle)) continue;
    out.emplace_back(rest);
  }
  return out;
}

float popup_width(std::span<const std::string> candidates, bool with_thumbs) {
  const ImFont* font = theme::font_of(theme::TextStyleId::Button);
  float widest = 0.0f;
  for (const std::string& c : candidates) {
    widest = std::max(widest, font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, c.data(), c.data() + c.size()).x);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  float width = widest + 2.0f * style.FramePadding.x + style.ScrollbarSize + points(8.0f);
  if (with_thumbs) width += style.ItemSpacing.x + points(32.0f);
  return std::clamp(width, points(150.0f), points(360.0f));
}

ImVec2 popup_origin(const ImRect& field, ImVec2 size, const ImRect& screen) {
  ImVec2 at(field.Min.x, field.Max.y);
  if (at.y + size.y > screen.Max.y && field.Min.y - size.y >= screen.Min.y) at.y = field.Min.y - size.y;
  at.x = std::max(std::min(at.x, screen.Max.x - size.x), screen.Min.x);
  return at;
}

ImGuiID id_edit_memory(std::string_view memory, std::string_view part, uint32_t salt) {
  return memory_key(ImGui::GetCurrentWindow()->IDStack.back(), memory, part, salt);
}

bool namespaced_id_edit(std::string& value, const IdCatalogue& catalogue, SuggestFrom suggest, uint32_t salt) {
  const ImGuiID container = ImGui::GetCurrentWindow()->IDStack.back();
  SplitId id = split_id(value);

  // Fields about 32 points high, level with 32-point thumbnails.
  const float body_h = theme::font_of(theme::TextStyleId::Body)->FontSize / widgets::px_per_point();
  const float m = std::clamp(std::round((32.0f - body_h) * 0.5f), -128.0f, 127.0f);
  ImGui::PushID("namespaced_id");
  ImGui::PushID(static_cast<int>(salt));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(points(4.0f), points(std::max(m, 2.0f))));
  const Field ns = text_field("##ns", "ns", id.ns, 70.0f);
  ImGui::SameLine();
  ImGui::TextUnformatted(":");
  ImGui::SameLine();
  const Field name = text_field("##name", "name", id.name, 120.0f);
  ImGui::PopStyleVar();
  const bool squares = suggest != SuggestFrom::None && catalogue.thumbs != nullptr;
  if (squares) {
    ImGui::SameLine();
    const float side = name.rect.GetHeight();
    ImGui::Dummy(ImVec2(side, side));
    const std::string full = id.ns + ":" + id.name;
    if (const std::optional<ImTextureID> tex = catalogue.thumbs->lookup(full)) {
      ImGui::GetWindowDrawList()->AddImage(*tex, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    catalogue.thumbs->request(full);
  }
  ImGui::PopID();
  ImGui::PopID();

  const std::optional<std::string> ns_pick = autocomplete_popup(
      container, ns, salt,
      [&] {
        std::vector<std::string> all = known_namespaces(catalogue.ids);
        if (all.size() > kMaxSuggestions) all.resize(kMaxSuggestions);
        return all;
      },
      nullptr);
  if (ns_pick) id.ns = *ns_pick;
  std::optional<std::string> name_pick;
  if (suggest != SuggestFrom::None) {
    const std::span<const std::string> list = suggest == SuggestFrom::AltIds ? catalogue.alt_ids : catalogue.ids;
    const RowThumbs thumbs{catalogue.thumbs, id.ns};
    name_pick = autocomplete_popup(
        container, name, salt, [&] { return name_candidates(list, id.ns, id.name); },
        catalogue.thumbs != nullptr ? &thumbs : nullptr);
    if (name_pick) id.name = *name_pick;
  }
  if (!ns.edited && !name.edited && !ns_pick && !name_pick) return false;
  value = id.ns + ":" + id.name;
  return true;
}

}  // namespace quarrend::app::block_widgets

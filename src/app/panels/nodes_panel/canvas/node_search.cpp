// Sections: matching · per-list memory · the panel · the list.
#include "app/panels/nodes_panel/canvas/node_search.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/canvas/wires.hpp"
#include "app/kit/theme/theme.hpp"
#include "core/text/case.hpp"

namespace quarrend::app::nodes_panel {

// ---- matching -----------------------------------------------------------------------------------

std::vector<SearchMatch> search_matches(const core::localization::Locale& locale, const std::string& query,
                                        const std::vector<bool>& flags) {
  const std::vector<CatalogueEntry> all = all_node_defaults();
  std::vector<SearchMatch> out;
  for (size_t cat = 0; cat < kNodeCategoryCount; ++cat) {
    const NodeCategoryRange r = node_categories()[cat];
    for (size_t i = r.start; i < r.end && i < all.size(); ++i) {
      if (i < flags.size() && !flags[i]) continue;
      std::string name = locale.get(all[i].name_key).str();
      if (core::to_lower_unicode(name).find(query) == std::string::npos) continue;
      out.push_back(SearchMatch{cat, all[i].kind, std::move(name)});
    }
  }
  return out;
}

size_t next_highlight(size_t index, bool down, bool up, size_t count) {
  if (down) ++index;
  if (up && index > 0) --index;
  return count == 0 ? 0 : std::min(index, count - 1);
}

ImU32 search_kind_color(const core::NodeKind& kind) {
  using K = core::NodeKindIndex;
  const K k = kind.kind();
  if (k == K::Preview || k == K::Portal || k == K::Reroute) return kUnresolvedPort.u32();
  return type_colors(node_dominant_type(kind)).wire.u32();
}

// ---- per-list memory ----------------------------------------------------------------------------

namespace {

// The query is kept as its 64-bit FNV-1a hash: the storage holds numbers only.
uint64_t query_hash(const std::string& q) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : q) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

struct ListMemory {
  ImGuiStorage* store;
  ImGuiID seen_lo, seen_hi, sel_index, sel_lo, sel_hi;

  explicit ListMemory(const char* list) : store(ImGui::GetStateStorage()) {
    auto id = [&](const char* what, const char* part) {
      ImGui::PushID(what);
      ImGui::PushID(list);
      const ImGuiID r = ImGui::GetID(part);
      ImGui::PopID();
      ImGui::PopID();
      return r;
    };
    seen_lo = id("node_search_seen", "lo");
    seen_hi = id("node_search_seen", "hi");
    sel_index = id("node_search_sel", "index");
    sel_lo = id("node_search_sel", "lo");
    sel_hi = id("node_search_sel", "hi");
  }
  std::optional<uint64_t> u64(ImGuiID lo, ImGuiID hi) const {
    int* l = store->GetIntRef(lo, -1);
    if (*l == -1 && store->GetInt(hi, -1) == -1) return std::nullopt;
    return (static_cast<uint64_t>(static_cast<uint32_t>(store->GetInt(hi))) << 32) | static_cast<uint32_t>(*l);
  }
  void set_u64(ImGuiID lo, ImGuiID hi, uint64_t v) {
    store->SetInt(lo, static_cast<int>(static_cast<uint32_t>(v)));
    store->SetInt(hi, static_cast<int>(static_cast<uint32_t>(v >> 32)));
  }
  void forget_selection() {
    store->SetInt(sel_index, -1);
    store->SetInt(sel_lo, -1);
    store->SetInt(sel_hi, -1);
  }
};

}  // namespace

// A single-line field editing a std::string, grown through ImGui's resize callback.
static bool string_field(const char* id, std::string& text) {
  auto grow = [](ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
      auto* str = static_cast<std::string*>(data->UserData);
      str->resize(static_cast<size_t>(data->BufTextLen));
      data->Buf = str->data();
    }
    return 0;
  };
  return ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize, grow, &text);
}

// ---- the panel ----------------------------------------------------------------------------------

std::optional<core::NodeKind> node_search_panel(NodeSearch& ns, const char* list_name, const std::vector<bool>& flags,
                                                float height) {
  ListMemory mem(list_name);
  const uint64_t pass = static_cast<uint64_t>(std::max(ImGui::GetFrameCount(), 0));
  const std::optional<uint64_t> seen = mem.u64(mem.seen_lo, mem.seen_hi);
  if (!seen || (*seen != pass && *seen + 1 != pass)) {
    ns.search_text.clear();
    mem.forget_selection();
  }
  mem.set_u64(mem.seen_lo, mem.seen_hi, pass);
  ImGui::PushID(list_name);
  const bool focus = ImGui::GetIO().WantTextInput == false && ImGui::GetActiveID() == 0;
  if (focus) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  string_field("##node_search", ns.search_text);
  ImGui::Dummy(ImVec2(0, 4));
  const std::string query = core::to_lower_unicode(ns.search_text);
  std::array<std::string, kNodeCategoryCount> titles;
  const auto cats = node_categories();
  for (size_t i = 0; i < kNodeCategoryCount; ++i) titles[i] = ns.locale.get(cats[i].title_key).str();
  const std::vector<SearchMatch> matches = search_matches(ns.locale, query, flags);
  std::optional<core::NodeKind> picked = node_search_list(ns, list_name, query, height, matches, titles);
  ImGui::PopID();
  return picked;
}

// ---- the list -----------------------------------------------------------------------------------

namespace {

bool take_key(InputFrame& input, Key k) {
  return input.remove_key_presses([k](const InputEvent& e) { return e.key == k && !e.mods.ctrl; }) > 0;
}

ImU32 scaled(theme::Color32 c, float f) {
  auto ch = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::floor(v * f + 0.5f), 0.0f, 255.0f)); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

}  // namespace

std::optional<core::NodeKind> node_search_list(NodeSearch& ns, const char* list_name, const std::string& query,
                                               float height, const std::vector<SearchMatch>& matches,
                                               const std::array<std::string, kNodeCategoryCount>& titles) {
  ListMemory mem(list_name);
  size_t index = 0;
  const int stored = mem.store->GetInt(mem.sel_index, -1);
  const std::optional<uint64_t> stored_query = mem.u64(mem.sel_lo, mem.sel_hi);
  if (stored >= 0 && stored_query == query_hash(query)) index = static_cast<size_t>(stored);
  auto remember = [&](size_t i) {
    mem.store->SetInt(mem.sel_index, static_cast<int>(i));
    mem.set_u64(mem.sel_lo, mem.sel_hi, query_hash(query));
  };
  if (matches.empty()) {
    remember(0);
    return std::nullopt;
  }
  const bool down = take_key(ns.input, Key::Down);
  const bool up = take_key(ns.input, Key::Up);
  const bool enter = take_key(ns.input, Key::Enter);
  index = next_highlight(index, down, up, matches.size());
  remember(index);
  if (enter) return matches[index].kind;

  const theme::ThemeTokens tk = theme::tk();
  std::optional<core::NodeKind> picked;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 150.0f);
  ImGui::BeginChild("node_search_rows", ImVec2(width, height), false);
  std::vector<std::pair<ImVec2, ImVec2>> title_rects;
  ImFont* section = theme::font_of(theme::TextStyleId::Section);
  for (size_t k = 0; k < matches.size(); ++k) {
    const SearchMatch& m = matches[k];
    if (k == 0 || matches[k - 1].category != m.category) {
      ImGui::Dummy(ImVec2(0, k == 0 ? 2.0f : 10.0f));
      std::string title = core::to_upper_unicode(titles[m.category]);
      ImGui::PushFont(section);
      ImGui::PushStyleColor(ImGuiCol_Text, tk.accent.vec4());
      ImGui::TextUnformatted(title.c_str());
      ImGui::PopStyleColor();
      ImGui::PopFont();
      title_rects.emplace_back(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      ImGui::Dummy(ImVec2(0, 3));
    }
    ImGui::PushID(static_cast<int>(k));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::Selectable("##row", k == index)) picked = m.kind;
    if (k == index && (down || up)) ImGui::SetScrollHereY(0.5f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::string dot = "\xE2\x97\x8F ";
    dl->AddText(ImGui::GetFont(), 13.0f, at, search_kind_color(m.kind), dot.c_str());
    const float dx = ImGui::GetFont()->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, dot.c_str()).x;
    dl->AddText(ImGui::GetFont(), 13.0f, ImVec2(at.x + dx, at.y), ImGui::GetColorU32(ImGuiCol_Text), m.name.c_str());
    ImGui::PopID();
  }
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  for (const auto& [a, b] : title_rects) {
    const float x0 = b.x + 6.0f, y = (a.y + b.y) * 0.5f;
    if (right > x0) ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(right, y), scaled(tk.accent, 0.55f), 1.0f);
  }
  ImGui::EndChild();
  return picked;
}

}  // namespace quarrend::app::nodes_panel

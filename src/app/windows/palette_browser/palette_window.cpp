// The palette composer's window and its per-frame step (palette_browser.hpp).
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/kit/block_widgets/block_keys.hpp"
#include "app/windows/palette_browser/palette_browser.hpp"
#include "app/windows/palette_browser/palette_tile.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::palette_browser {

namespace {

constexpr int kColumns = 10;

struct Texts {
  std::string title, search, full_only, vanilla, hint, empty;
  explicit Texts(const core::localization::Locale& l)
      : title(l.get("palette_browser.title").str()),
        search(l.get("palette_browser.search").str()),
        full_only(l.get("palette_browser.full_only").str()),
        vanilla(l.get("palette_browser.vanilla").str()),
        hint(l.get("palette_browser.hint").str()),
        empty(l.get("palette_browser.empty").str()) {}
};

// What the frame's clicks asked for: the last tile of each kind.
struct Clicks {
  std::optional<std::string> add;
  std::optional<std::string> remove;
};

void rebuild_if_changed(PaletteBrowser& b, render::BlockProvider& provider, const std::vector<std::string>& picked) {
  RowsKey key = b.key(picked);
  if (b.rows_key && *b.rows_key == key) return;
  std::set<std::string, std::less<>> full;
  for (const auto& [id, lab] : provider.block_colors()) full.insert(id);
  b.rebuild(provider.all_ids(), full, picked);
  b.rows_key = std::move(key);
}

void header(PaletteBrowser& b, const Texts& t) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(t.search.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(200.0f);
  widgets::named_item(widgets::text_field("##palette_search", b.search), "palette_search");
  ImGui::SameLine();
  widgets::named_item(ImGui::Checkbox(t.full_only.c_str(), &b.full_only), t.full_only);
  // The toggles wrap onto further lines when the window is narrow.
  const float right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
  for (size_t i = 0; i < b.filters.size(); ++i) {
    SourceFilter& f = b.filters[i];
    ImGui::PushID(static_cast<int>(i));
    const float width = ImGui::CalcTextSize(f.label.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    if (i > 0) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    if (widgets::toggle_label(f.enabled, f.label)) f.enabled = !f.enabled;
    widgets::named_item(false, "source_filter:" + f.id);
    ImGui::PopID();
  }
  ImGui::Separator();
}

void grid(PaletteBrowser& b, const std::set<std::string_view>& picked, object_previews::BlockThumbs& thumbs,
          const Texts& t, Clicks& clicks) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 4.0f));
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::BeginChild("##palette_grid", ImVec2(0.0f, 0.0f), false);
  if (b.scroll_to_top) ImGui::SetScrollY(0.0f);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float small = theme::font_of(theme::TextStyleId::Small)->FontSize;
  const TileMetrics m = tile_metrics(avail.x, avail.y, style.ScrollbarSize, small);
  const int grid_rows = static_cast<int>((b.rows.size() + kColumns - 1) / kColumns);
  ImGuiListClipper clipper;
  clipper.Begin(grid_rows, m.row_height + style.ItemSpacing.y);
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const size_t i = static_cast<size_t>(r) * kColumns + static_cast<size_t>(c);
        if (i >= b.rows.size()) break;
        if (c > 0) ImGui::SameLine();
        const std::string& id = b.rows[i];
        const bool is_picked = picked.contains(id);
        ImGui::PushID(static_cast<int>(i));
        const widgets::Response r_tile = block_tile(ImGui::GetWindowDrawList(), id, is_picked, thumbs, m);
        widgets::named_item(false, "palette_tile:" + id);
        if (r_tile.hovered) ImGui::SetTooltip("%s\n%s", id.c_str(), t.hint.c_str());
        if (r_tile.clicked && !is_picked) clicks.add = id;
        if (r_tile.secondary_clicked && is_picked) clicks.remove = id;
        ImGui::PopID();
      }
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace

bool belongs_to_editor(const PaletteBrowser& browser, const LayerEditors& editors) {
  const std::optional<LayerEditTarget>& editor =
      browser.kind == PaletteKind::Material ? editors.material_editor : editors.cover_editor;
  return editor && *editor == browser.place;
}

void draw(std::optional<PaletteBrowser>& browser, ComposerDeps& deps) {
  if (!browser) return;
  if (!belongs_to_editor(*browser, deps.editors)) {
    browser.reset();
    return;
  }
  PaletteBrowser& b = *browser;
  const std::vector<std::string> picked = picked_blocks(deps.access, b.kind, b.place);
  const Texts t(deps.access.ctx.locale);
  deps.thumbs.invalidate_if_stale();
  b.sync(t.vanilla);
  const std::set<std::string_view> picked_set(picked.begin(), picked.end());

  Clicks clicks;
  bool open = true;
  const float small = theme::font_of(theme::TextStyleId::Small)->FontSize;
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::SetNextWindowSize(ImVec2(756.0f + style.ScrollbarSize,
                                  5.0f * (76.0f + 1.6f * small) + 16.0f + 2.0f * style.ItemSpacing.y),
                           ImGuiCond_FirstUseEver);
  const std::string title = t.title + "###palette_browser";
  if (ImGui::Begin(title.c_str(), &open)) {
    header(b, t);
    // Formed after the header so that typing or a toggle changes the grid in the same frame.
    rebuild_if_changed(b, deps.provider, picked);
    if (b.rows.empty()) {
      ImGui::TextDisabled("%s", t.empty.c_str());
    } else {
      grid(b, picked_set, deps.thumbs, t, clicks);
    }
  } else {
    rebuild_if_changed(b, deps.provider, picked);
  }
  ImGui::End();
  b.scroll_to_top = false;
  const PaletteKind kind = b.kind;
  const PalettePlace place = b.place;
  if (!open) browser.reset();
  if (clicks.add) {
    const std::string thin = block_widgets::pick_cover_block(*clicks.add, deps.provider.all_ids());
    add_block(deps.access, kind, place, *clicks.add, thin);
  }
  if (clicks.remove) remove_block(deps.access, kind, place, *clicks.remove);
}

}  // namespace quarrend::app::palette_browser

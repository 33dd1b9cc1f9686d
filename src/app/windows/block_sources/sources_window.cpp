// The block sources window and the refresh after a change of the stack (sources_window.hpp).
#include "app/windows/block_sources/sources_window.hpp"

#include <imgui.h>

#include <limits>
#include <string_view>

#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::block_sources {

namespace bs = io::block_sources;
namespace act = sources_action;

std::vector<core::SourceRef> apply_action(std::vector<core::SourceRef> refs, const SourcesAction& action,
                                          std::optional<std::string>* removed) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if (a.row >= refs.size()) return;
        if constexpr (std::is_same_v<A, act::SetEnabled>) {
          refs[a.row].enabled = a.enabled;
        } else if constexpr (std::is_same_v<A, act::MoveUp>) {
          if (a.row > 0) std::swap(refs[a.row], refs[a.row - 1]);
        } else if constexpr (std::is_same_v<A, act::MoveDown>) {
          if (a.row + 1 < refs.size()) std::swap(refs[a.row], refs[a.row + 1]);
        } else {
          if (removed) *removed = refs[a.row].id;
          refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(a.row));
        }
      },
      action);
  return refs;
}

namespace {

struct Texts {
  std::string title, import_jar, import_pack, order_hint, empty, kind_jar, kind_pack, move_up, move_down, remove,
      base_vanilla;
  explicit Texts(const core::localization::Locale& l)
      : title(l.get("sources.window_title").str()),
        import_jar(l.get("sources.import_jar").str()),
        import_pack(l.get("sources.import_pack_zip").str()),
        order_hint(l.get("sources.order_hint").str()),
        empty(l.get("sources.empty").str()),
        kind_jar(l.get("sources.kind_jar").str()),
        kind_pack(l.get("sources.kind_pack").str()),
        move_up(l.get("sources.move_up").str()),
        move_down(l.get("sources.move_down").str()),
        remove(l.get("sources.remove").str()),
        base_vanilla(l.get("sources.base_vanilla").str()) {}
};

void weak(std::string_view text) { ImGui::TextDisabled("%.*s", static_cast<int>(text.size()), text.data()); }

// A small button with a tooltip, named by its tooltip for tools and tests.
bool row_button(const char* caption, const std::string& tip, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::SmallButton(caption);
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip.c_str());
  widgets::Response r = widgets::last_item();
  r.enabled = enabled;
  widgets::named(r, tip);
  return clicked && enabled;
}

// One source's row; the buttons are laid out from the right edge.
void source_row(const Texts& t, const SourceRow& row, size_t index, size_t count, SourcesFrame& frame) {
  const auto& [ref, manifest] = row;
  ImGui::PushID(static_cast<int>(index));
  bool enabled = ref.enabled;
  if (widgets::named_item(ImGui::Checkbox("##enabled", &enabled), "source_enabled")) {
    frame.action = act::SetEnabled{index, enabled};
  }
  ImGui::SameLine();
  const std::string& name = manifest ? manifest->name : ref.id;
  if (ref.enabled) {
    ImGui::TextUnformatted(name.c_str());
  } else {
    weak(name);
  }
  if (manifest) {
    ImGui::SameLine();
    weak(manifest->kind == bs::SourceKind::Jar ? t.kind_jar : t.kind_pack);
  }
  // The font carries the arrows of U+2190..21FF and "×", not the pictographs.
  constexpr const char* kUp = "\xE2\x86\x91";
  constexpr const char* kDown = "\xE2\x86\x93";
  constexpr const char* kRemove = "\xC3\x97";
  const ImGuiStyle& style = ImGui::GetStyle();
  float width = 2.0f * style.ItemSpacing.x;
  for (const char* caption : {kUp, kDown, kRemove}) width += ImGui::CalcTextSize(caption).x + 2.0f * style.FramePadding.x;
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
  if (row_button(kUp, t.move_up, index > 0)) frame.action = act::MoveUp{index};
  ImGui::SameLine();
  if (row_button(kDown, t.move_down, index + 1 < count)) frame.action = act::MoveDown{index};
  ImGui::SameLine();
  if (row_button(kRemove, t.remove, true)) frame.action = act::Remove{index};
  ImGui::PopID();
}

}  // namespace

SourcesFrame draw_window(const core::localization::Locale& locale, const std::vector<SourceRow>& rows, bool& open) {
  const Texts t(locale);
  SourcesFrame frame;
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  ImGui::SetNextWindowPos(centre, ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420.0f, 300.0f), ImGuiCond_FirstUseEver);
  const std::string title = t.title + "###block_sources_window";
  if (ImGui::Begin(title.c_str(), &open)) {
    frame.import_jar = widgets::named_item(ImGui::Button(t.import_jar.c_str()), t.import_jar);
    ImGui::SameLine();
    frame.import_pack = widgets::named_item(ImGui::Button(t.import_pack.c_str()), t.import_pack);
    weak(t.order_hint);
    ImGui::Separator();
    if (rows.empty()) weak(t.empty);
    for (size_t i = 0; i < rows.size(); ++i) source_row(t, rows[i], i, rows.size(), frame);
    ImGui::Separator();
    ImGui::BeginDisabled();
    bool ticked = true;
    ImGui::Checkbox("##vanilla", &ticked);
    ImGui::EndDisabled();
    ImGui::SameLine();
    weak(t.base_vanilla);
  }
  ImGui::End();
  return frame;
}

void refresh_block_appearance(AppContext& ctx, render::TerrainRenderer& renderer, render::BlockProvider& provider,
                              std::vector<core::SourceRef> refs) {
  bs::set_stack(std::move(refs));
  ctx.options.texture_sources = bs::stack();
  ctx.options.save();
  // The renderer builds block textures and billboards again on its next frame, over the whole map.
  renderer.clear_billboards();
  renderer.block_texture_signature = 0;
  renderer.billboard_source_signature = 0;
  renderer.billboard_kind_signature = 0;
  constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
  renderer.mark_dirty_rect(0, 0, kLast, kLast);
  renderer.covers_dirty = true;
  provider.invalidate();
  // NearestBlockColor nodes read the colour table of the sources they were given.
  ctx.block_color_cache.reset();
  ctx.node_inputs_changed = true;
}

void step_window(AppContext& ctx, bool& open, const SourcesWindowDeps& deps) {
  const std::vector<SourceRow> rows = bs::list_all(bs::stack());
  const SourcesFrame frame = draw_window(ctx.locale, rows, open);
  if (frame.import_jar && deps.pick_jar) deps.pick_jar();
  if (frame.import_pack && deps.pick_pack) deps.pick_pack();
  if (!frame.action) return;
  std::vector<core::SourceRef> refs;
  refs.reserve(rows.size());
  for (const SourceRow& row : rows) refs.push_back(row.first);
  std::optional<std::string> removed;
  refs = apply_action(std::move(refs), *frame.action, &removed);
  if (removed) bs::remove_source(*removed);
  if (deps.refresh) deps.refresh(std::move(refs));
}

}  // namespace quarrend::app::block_sources

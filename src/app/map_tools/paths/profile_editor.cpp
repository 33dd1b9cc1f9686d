// The riverbed profile editor and its window (see profile_editor.hpp).
//
// Sections: geometry and edits · drawing · the editor · the window.
#include "app/map_tools/paths/profile_editor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/river/profile.hpp"

namespace quarrend::app::river_profile {

using core::RiverProfile;

// ---- geometry and edits -----------------------------------------------------------------------------

Canvas Canvas::make(ImVec2 min, ImVec2 max, float width, float depth) {
  Canvas c;
  c.left = min.x;
  c.top = min.y;
  c.right = max.x;
  c.bottom = max.y;
  c.cx = (min.x + max.x) / 2;
  const float w = max.x - min.x;
  c.d = std::max(depth, 2.0f);
  const float hw = std::max(width / 2, 0.5f);
  c.s = std::min(0.68f * (max.y - min.y) / c.d, (w / 2) / (1.2f * hw));
  c.y_bank = min.y + 0.75f * (max.y - min.y - c.d * c.s);
  c.y_bed = c.y_bank + c.d * c.s;
  c.sx = hw * c.s;
  return c;
}

float Canvas::water_blocks(std::optional<float> water) const {
  if (!water) return 1.0f;
  const float w = std::isnan(*water) ? 0.0f : std::clamp(*water, 0.0f, 1.0f);
  return std::min(std::round((1.0f - w) * d), std::floor(d));
}

namespace {

float fill_at(const Canvas& c, float y) { return std::clamp((c.y_bed - y) / (c.d * c.s), 0.0f, 1.0f); }

std::vector<RiverProfile::Point> points_of(const RiverProfile& p) { return {p.used().begin(), p.used().end()}; }

}  // namespace

std::optional<RiverProfile> drag_point(const RiverProfile& profile, size_t k, ImVec2 pointer, const Canvas& c) {
  if (k == 0 || k + 1 >= profile.count) return std::nullopt;
  const float prev = profile.points[k - 1][0], next = profile.points[k + 1][0];
  // The bounds are moved until the normalisation, which drops points closer than the spacing,
  // sees the spacing exactly: a point stopped at its neighbour must never vanish.
  float lo = prev + RiverProfile::kMinSpacing, hi = next - RiverProfile::kMinSpacing;
  while (lo - prev < RiverProfile::kMinSpacing) lo = std::nextafter(lo, 2.0f);
  while (next - hi < RiverProfile::kMinSpacing) hi = std::nextafter(hi, -1.0f);
  if (hi < lo) return std::nullopt;
  std::vector<RiverProfile::Point> pts = points_of(profile);
  pts[k] = {std::clamp(std::fabs(pointer.x - c.cx) / c.sx, lo, hi), fill_at(c, pointer.y)};
  return RiverProfile::make(pts);
}

std::optional<RiverProfile> add_point(const RiverProfile& profile, ImVec2 pointer, const Canvas& c) {
  if (profile.count >= RiverProfile::kMaxPoints) return std::nullopt;
  const float u = std::fabs(pointer.x - c.cx) / c.sx;
  if (!(u > 0.0f) || !(u < 1.0f)) return std::nullopt;
  for (const RiverProfile::Point& p : profile.used()) {
    if (std::fabs(u - p[0]) < RiverProfile::kMinSpacing) return std::nullopt;
  }
  std::vector<RiverProfile::Point> pts = points_of(profile);
  pts.push_back({u, fill_at(c, pointer.y)});
  return RiverProfile::make(pts);
}

RiverProfile remove_point(const RiverProfile& profile, size_t k) {
  if (k == 0 || k + 1 >= profile.count) return profile;
  std::vector<RiverProfile::Point> pts = points_of(profile);
  pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(k));
  return RiverProfile::make(pts);
}

std::optional<float> drag_water(std::optional<float> water, float pointer_y, const Canvas& c) {
  const float g = fill_at(c, pointer_y);
  const float f = std::clamp(std::round((1.0f - g) * c.d), 0.0f, std::floor(c.d));
  if (water && f == c.water_blocks(water)) return std::nullopt;
  if (!water && f == 1.0f) return std::nullopt;
  return 1.0f - f / c.d;
}

std::string water_label(float blocks) {
  char buf[32];
  if (blocks == std::floor(blocks)) std::snprintf(buf, sizeof buf, "-%.0f", static_cast<double>(blocks));
  else std::snprintf(buf, sizeof buf, "-%g", static_cast<double>(blocks));
  return buf;
}

void strip(Mesh& mesh, uint32_t column, ImU32 top_colour, ImU32 bottom_colour, float x, float top_y, float bottom_y) {
  mesh.pos.emplace_back(x, top_y);
  mesh.col.push_back(top_colour);
  mesh.pos.emplace_back(x, std::max(top_y, bottom_y));
  mesh.col.push_back(bottom_colour);
  if (column == 0) return;
  const uint32_t i = column;
  for (uint32_t v : {2 * i - 2, 2 * i - 1, 2 * i, 2 * i - 1, 2 * i + 1, 2 * i}) mesh.idx.push_back(v);
}

// ---- drawing --------------------------------------------------------------------------------------

namespace {

ImU32 rgba(float r, float g, float b, float a) {
  const auto c = [](float v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
  return IM_COL32(c(r), c(g), c(b), c(a));
}

void paint(ImDrawList* list, const Mesh& mesh) {
  if (mesh.idx.empty()) return;
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  list->PrimReserve(static_cast<int>(mesh.idx.size()), static_cast<int>(mesh.pos.size()));
  const auto base = static_cast<uint32_t>(list->_VtxCurrentIdx);
  for (size_t i = 0; i < mesh.pos.size(); ++i) list->PrimWriteVtx(mesh.pos[i], uv, mesh.col[i]);
  for (uint32_t i : mesh.idx) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

void draw_canvas(ImDrawList* list, const Canvas& c, const RiverProfile& profile, std::optional<float> water,
                 float y_water) {
  const float W = c.right - c.left;
  const uint32_t n = static_cast<uint32_t>(std::max(std::floor(W), 2.0f));
  Mesh sky, wet, earth;
  std::vector<std::pair<float, float>> ground;  // (x, y) per column
  for (uint32_t i = 0; i <= n; ++i) {
    const float u = (static_cast<float>(i) / static_cast<float>(n) * 2 - 1) * (W / 2) / c.sx;
    const float yg = std::fabs(u) <= 1.0f ? c.y_of(profile.eval(std::fabs(u))) : c.y_bank;
    const float x = c.cx + u * c.sx;
    ground.emplace_back(x, yg);
    const float sky_bottom = std::min(yg, y_water);
    const float ts = std::clamp((sky_bottom - c.top) / std::max(std::max(c.y_bank, y_water) - c.top, 1.0f), 0.0f, 1.0f);
    strip(sky, i, IM_COL32(92, 148, 222, 255), rgba(92 + 98 * ts, 148 + 74 * ts, 222 + 26 * ts, 255), x, c.top,
          sky_bottom);
    const float wet_bottom = std::max(yg, y_water);
    const float tw = std::clamp((wet_bottom - y_water) / std::max(c.y_bed - y_water, 1.0f), 0.0f, 1.0f);
    strip(wet, i, IM_COL32(44, 98, 168, 200), rgba(44 - 22 * tw, 98 - 46 * tw, 168 - 56 * tw, 200 + 25 * tw), x,
          y_water, wet_bottom);
    const float te = std::clamp((yg - c.y_bank) / std::max(c.bottom - c.y_bank, 1.0f), 0.0f, 1.0f);
    strip(earth, i, rgba(140 - 58 * te, 100 - 42 * te, 68 - 26 * te, 255), IM_COL32(82, 58, 42, 255), x, yg, c.bottom);
  }
  paint(list, sky);
  paint(list, wet);
  paint(list, earth);
  if (c.s >= 4.0f) {
    const ImU32 grid = IM_COL32(14, 14, 14, 14);
    for (float y = c.y_bank + c.s; y <= c.bottom; y += c.s) list->AddLine(ImVec2(c.left, y), ImVec2(c.right, y), grid);
    for (float dx = c.s; dx <= W / 2; dx += c.s) {
      list->AddLine(ImVec2(c.cx + dx, c.y_bank), ImVec2(c.cx + dx, c.bottom), grid);
      list->AddLine(ImVec2(c.cx - dx, c.y_bank), ImVec2(c.cx - dx, c.bottom), grid);
    }
  }
  for (size_t i = 1; i < ground.size(); ++i) {
    const auto [x0, y0] = ground[i - 1];
    const auto [x1, y1] = ground[i];
    const bool under = y0 > y_water;
    list->AddLine(ImVec2(x0, y0), ImVec2(x1, y1), under ? IM_COL32(176, 156, 112, 255) : IM_COL32(98, 168, 62, 255),
                  under ? 2.0f : 3.0f);
    if (under) list->AddLine(ImVec2(x0, y_water), ImVec2(x1, y_water), IM_COL32(170, 214, 250, 255), 1.5f);
  }
  (void)water;
}

}  // namespace

// ---- the editor --------------------------------------------------------------------------------------

bool profile_editor(const char* id, RiverProfile& profile, std::optional<float>& water,
                    const std::function<std::string(std::string_view)>& label, float width, float depth) {
  ImGui::PushID(id);
  bool changed = false;
  const theme::ThemeTokens tk = theme::tk();
  const ImU32 highlight = tk.accent.u32(), frame = tk.border_strong.u32();
  // The preset row.
  const std::optional<core::river::ProfilePreset> matching = core::river::ProfilePreset::matching(profile);
  const std::string shown = label(matching ? matching->label_key() : core::river::ProfilePreset::kCustomLabelKey);
  ImGui::TextUnformatted(label("path.shape").c_str());
  ImGui::SameLine();
  if (ImGui::BeginCombo("##preset", shown.c_str())) {
    for (const core::river::ProfilePreset& p : core::river::ProfilePreset::ALL) {
      const std::string name = label(p.label_key());
      if (ImGui::Selectable(name.c_str(), matching == p) && matching != p) {
        profile = p.profile();
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  widgets::named(widgets::last_item(), "preset");
  // The canvas.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float h = std::clamp(0.55f * w, 110.0f, 520.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + w, min.y + h);
  ImGui::InvisibleButton("##canvas", ImVec2(w, h), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  widgets::named(widgets::last_item(), "river_profile_canvas");
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetTooltip("%s", label("path.profile_hint").c_str());
  const Canvas c = Canvas::make(min, max, width, depth);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID drag_id = ImGui::GetID("##drag");  // 0 none, 1 water, k + 2 point k
  int dragging = storage->GetInt(drag_id, 0);
  // What is under the pointer: the water handle, or an interior point's handle on either bank.
  const float y_water = c.y_water(water);
  const ImVec2 water_at(c.right - 10.0f, y_water);
  const bool over_water = hovered && std::fabs(mouse.x - water_at.x) <= 7.0f && std::fabs(mouse.y - water_at.y) <= 5.0f;
  int over_point = -1;
  for (size_t k = 1; k + 1 < profile.count && hovered; ++k) {
    const float y = c.y_of(profile.points[k][1]);
    for (const float side : {1.0f, -1.0f}) {
      const float x = c.x_of(profile.points[k][0], side);
      if (std::fabs(mouse.x - x) <= 7.875f && std::fabs(mouse.y - y) <= 7.875f) over_point = static_cast<int>(k);
    }
  }
  if (ImGui::IsItemActivated() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    dragging = over_water ? 1 : over_point >= 0 ? over_point + 2 : 0;
  }
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) dragging = 0;
  storage->SetInt(drag_id, dragging);
  RiverProfile next = profile;
  if (dragging == 1) {
    if (const auto moved = drag_water(water, mouse.y, c)) {
      water = *moved;
      changed = true;
    }
  } else if (dragging >= 2) {
    if (const auto moved = drag_point(profile, static_cast<size_t>(dragging - 2), mouse, c)) next = *moved;
  } else if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    if (over_water) {
      changed |= water.has_value();
      water.reset();
    } else if (over_point >= 0) {
      next = remove_point(profile, static_cast<size_t>(over_point));
    }
  } else if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    if (const auto added = add_point(profile, mouse, c)) next = *added;
  }
  if (!(next == profile)) {
    profile = next;
    changed = true;
  }
  if (over_water || dragging == 1) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  else if (over_point >= 0) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Drawing, with what this frame changed.
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PushClipRect(min, max, true);
  const float yw = c.y_water(water);
  draw_canvas(list, c, profile, water, yw);
  const bool water_hot = over_water || dragging == 1;
  const ImVec2 wa(c.right - 10.0f, yw);
  list->AddRectFilled(ImVec2(wa.x - 7, wa.y - 5), ImVec2(wa.x + 7, wa.y + 5),
                      water_hot ? highlight : IM_COL32(170, 214, 250, 255), 3.0f);
  list->AddRect(ImVec2(wa.x - 7, wa.y - 5), ImVec2(wa.x + 7, wa.y + 5), IM_COL32(0, 0, 0, 160), 3.0f, 0, 1.0f);
  if (water_hot) list->AddLine(ImVec2(c.left, yw), ImVec2(c.right, yw), highlight, 1.5f);
  const std::string tag = water_label(c.water_blocks(water));
  ImFont* font = ImGui::GetFont();
  const ImVec2 tag_size = font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, tag.c_str());
  list->AddText(font, 11.0f, ImVec2(wa.x - 7 - 4 - tag_size.x, wa.y - tag_size.y / 2), IM_COL32(0, 0, 0, 200),
                tag.c_str());
  widgets::Response tag_r;
  tag_r.min = ImVec2(wa.x - 7 - 4 - tag_size.x, wa.y - tag_size.y / 2);
  tag_r.max = ImVec2(wa.x - 7 - 4, wa.y + tag_size.y / 2);
  widgets::named(tag_r, "water_line:" + tag);
  for (size_t k = 0; k < profile.count; ++k) {
    const float y = c.y_of(profile.points[k][1]);
    const bool end = k == 0 || k + 1 == profile.count;
    for (const float side : {1.0f, -1.0f}) {
      const ImVec2 at(c.x_of(profile.points[k][0], side), y);
      if (end) {
        list->AddCircleFilled(at, 2.7f, frame);
        list->AddCircle(at, 2.7f, IM_COL32(0, 0, 0, 160), 0, 1.0f);
      } else {
        const bool hot = over_point == static_cast<int>(k) || dragging == static_cast<int>(k) + 2;
        list->AddCircleFilled(at, 4.5f, hot ? highlight : IM_COL32_WHITE);
        list->AddCircle(at, 4.5f, IM_COL32(0, 0, 0, 160), 0, 1.5f);
      }
    }
  }
  list->AddRect(min, max, frame, 2.0f);
  list->PopClipRect();
  ImGui::PopID();
  return changed;
}

// ---- the window --------------------------------------------------------------------------------------

void draw_river_profile_window(paths::PathsState& paths, bool river_tool, const AppContext& ctx) {
  if (!paths.profile_open || !river_tool) return;
  const std::string title = ctx.locale.get("path.profile").str() + "###river_profile_window";
  ImGui::SetNextWindowSize(ImVec2(420.0f, 320.0f), ImGuiCond_FirstUseEver);
  bool open = true;
  if (ImGui::Begin(title.c_str(), &open)) {
    core::PathDefaults& d = paths.river.defaults;
    RiverProfile profile = d.profile;
    std::optional<float> water = d.water;
    const auto label = [&ctx](std::string_view key) { return ctx.locale.get(key).str(); };
    if (profile_editor("river_profile", profile, water, label, d.width, d.depth)) {
      d.profile = profile;
      d.water = water;
    }
  }
  ImGui::End();
  if (!open) paths.profile_open = false;
}

}  // namespace quarrend::app::river_profile

// The ruler's input rules and painters.
#include "app/map_tools/ruler/ruler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace quarrend::app::ruler {
namespace {

ImU32 with_alpha(ImU32 colour, int alpha) {
  return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

int alpha_of(ImU32 colour) { return static_cast<int>((colour >> IM_COL32_A_SHIFT) & 0xff); }

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Squared distance from cell c to the segment a–b in cell coordinates, the projection clamped.
double segment_distance2(const Cell& c, const Cell& a, const Cell& b) {
  const double ax = static_cast<double>(a.first), az = static_cast<double>(a.second);
  const double dx = static_cast<double>(b.first) - ax, dz = static_cast<double>(b.second) - az;
  const double px = static_cast<double>(c.first) - ax, pz = static_cast<double>(c.second) - az;
  const double len2 = dx * dx + dz * dz;
  const double t = len2 > 0.0 ? std::clamp((px * dx + pz * dz) / len2, 0.0, 1.0) : 0.0;
  const double ex = px - t * dx, ez = pz - t * dz;
  return ex * ex + ez * ez;
}

std::optional<Cell>& end_of(RulerMeasurement& m, RulerEnd end) { return end == RulerEnd::A ? m.a : m.b; }

bool inside(const core::TerrainProject& project, const Cell& c) {
  return c.first >= 0 && c.second >= 0 && static_cast<uint64_t>(c.first) < project.width &&
         static_cast<uint64_t>(c.second) < project.depth;
}

float height(const core::TerrainProject& project, const Cell& c) {
  return project.height_at(static_cast<uint64_t>(c.first) + static_cast<uint64_t>(c.second) * project.width);
}

std::string fixed1(double v) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

// The press: pick an end near the pointer, else complete an open measurement, else start one.
void press(RulerState& state, const RulerInput& input) {
  if (input.hovered && input.pointer) {
    for (size_t i = 0; i < state.measurements.size(); ++i) {
      for (RulerEnd end : {RulerEnd::A, RulerEnd::B}) {
        const std::optional<Cell>& point = end_of(state.measurements[i], end);
        if (!point) continue;
        const std::optional<ImVec2> at =
            input.screen_of ? input.screen_of(*point) : std::optional<ImVec2>(cell_to_screen(input.map, *point));
        if (at && distance(*at, *input.pointer) < PICK_RADIUS) {
          state.selected = i;
          state.selected_end = end;
          state.drag = RulerDrag{i, end};
          return;
        }
      }
    }
  }
  if (!input.hovered_cell) return;
  for (size_t i = 0; i < state.measurements.size(); ++i) {
    RulerMeasurement& m = state.measurements[i];
    if (m.a && !m.b) {
      m.b = input.hovered_cell;
      state.selected = i;
      state.selected_end = RulerEnd::B;
      state.drag = RulerDrag{i, RulerEnd::B};
      return;
    }
  }
  state.measurements.push_back(RulerMeasurement{input.hovered_cell, std::nullopt});
  state.selected = state.measurements.size() - 1;
  state.selected_end = RulerEnd::A;
  state.drag = RulerDrag{state.measurements.size() - 1, RulerEnd::B};
}

}  // namespace

void handle_input(RulerState& state, const RulerInput& input) {
  if (input.primary_down && !state.pressing && input.contains_pointer) {
    state.pressing = true;
    state.drag.reset();
    press(state, input);
  }
  if (input.dragged_primary && input.hovered_cell && state.drag && state.drag->index < state.measurements.size()) {
    end_of(state.measurements[state.drag->index], state.drag->end) = input.hovered_cell;
  }
  if (input.secondary_clicked) {
    // The drag ends with the list it pointed into, so later drag frames move nothing.
    state.measurements.clear();
    state.selected.reset();
    state.drag.reset();
  }
  if (!input.primary_down && state.pressing) {
    state.pressing = false;
    state.drag.reset();
  }
}

bool has_complete(const RulerState& state) {
  return std::any_of(state.measurements.begin(), state.measurements.end(),
                     [](const RulerMeasurement& m) { return m.complete(); });
}

void clear(RulerState& state) {
  state.measurements.clear();
  state.selected.reset();
  state.selected_end = RulerEnd::A;
  state.drag.reset();
}

bool delete_selected(RulerState& state) {
  if (!state.selected) return false;
  const size_t index = *state.selected;
  state.selected.reset();
  state.selected_end = RulerEnd::A;
  if (index >= state.measurements.size()) return false;
  state.measurements.erase(state.measurements.begin() + static_cast<std::ptrdiff_t>(index));
  // A drag of a later measurement keeps following it; one of the removed measurement ends.
  if (state.drag && state.drag->index == index) {
    state.drag.reset();
  } else if (state.drag && state.drag->index > index) {
    --state.drag->index;
  }
  return true;
}

std::optional<size_t> highlighted(const RulerState& state, const Cell& cell) {
  std::optional<size_t> best;
  double best_d2 = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < state.measurements.size(); ++i) {
    const RulerMeasurement& m = state.measurements[i];
    if (!m.complete()) continue;
    const double d2 = segment_distance2(cell, *m.a, *m.b);
    if (d2 < best_d2) {
      best_d2 = d2;
      best = i;
    }
  }
  return best;
}

ImVec2 cell_to_screen(const MapTransform& map, const Cell& cell) {
  const std::array<float, 2> p = map.cell_centre(cell.first, cell.second);
  return ImVec2(p[0], p[1]);
}

std::optional<ImVec2> cell_to_screen_3d(const render::math::Mat4& view_proj, ImVec2 view_min, ImVec2 view_max,
                                        const core::TerrainProject& project, int64_t x, int64_t z) {
  if (!inside(project, Cell{x, z})) return std::nullopt;
  const float y = height(project, Cell{x, z}) + 0.5f;
  return viewport_helpers::project_to_screen(view_proj, view_min, view_max, static_cast<float>(x) + 0.5f, y,
                                             static_cast<float>(z) + 0.5f);
}

void draw_handle(Painter& painter, ImU32 colour, bool selected, ImVec2 p) {
  if (selected) {
    painter.circle(p, 10.0f, with_alpha(AMBER, 120), 1.0f);
    painter.circle_fill(p, 7.0f, colour);
    painter.circle(p, 7.0f, IM_COL32_WHITE, 2.0f);
    return;
  }
  painter.circle_fill(p, 6.0f, colour);
  painter.circle(p, 6.0f, IM_COL32_WHITE, 1.5f);
}

void draw_handle_ghost(Painter& painter, ImU32 colour, ImVec2 p) { painter.circle(p, 6.0f, with_alpha(colour, 120), 1.5f); }

void draw_dashed_line(Painter& painter, ImU32 colour, ImVec2 from, ImVec2 to) {
  if (distance(from, to) < 1.0f) return;
  dashed_line(painter, from, to, 6.0f, 4.0f, with_alpha(colour, alpha_of(colour) / 2), 1.5f);
}

int64_t tick_step(double length) {
  if (length < 16.0) return 1;
  if (length < 64.0) return 8;
  if (length < 256.0) return 16;
  if (length < 512.0) return 32;
  return 64;
}

void draw_ticks(Painter& painter, const Cell& a, const Cell& b, ImU32 colour, const MapTransform& map) {
  const double dx = static_cast<double>(b.first - a.first), dz = static_cast<double>(b.second - a.second);
  const double length = std::sqrt(dx * dx + dz * dz);
  if (!(length > 0.5)) return;
  const ImVec2 sa = cell_to_screen(map, a), sb = cell_to_screen(map, b);
  const float sl = distance(sa, sb);
  if (!(sl > 0.0f)) return;
  const ImVec2 n(-(sb.y - sa.y) / sl, (sb.x - sa.x) / sl);  // perpendicular on screen
  const double step = static_cast<double>(tick_step(length));
  int count = 0;
  for (double t = step; t < length - 0.1 * step; t += step) {
    ++count;
    const float f = static_cast<float>(t / length);
    const ImVec2 p(sa.x + (sb.x - sa.x) * f, sa.y + (sb.y - sa.y) * f);
    const bool major = count % 4 == 0;
    const float half = major ? 8.0f : 5.0f;
    painter.line(ImVec2(p.x - n.x * half, p.y - n.y * half), ImVec2(p.x + n.x * half, p.y + n.y * half), colour,
                 major ? 1.5f : 1.0f);
    if (major) {
      painter.text_centred(ImVec2(p.x + n.x * 12.0f, p.y + n.y * 12.0f), std::to_string(static_cast<int64_t>(t)), 10.0f,
                           colour);
    }
  }
}

std::array<std::string, 3> distance_lines(double horizontal, double vertical, double distance_3d) {
  return {"\u2194 " + fixed1(horizontal) + " m", "\u2195 " + std::string(vertical >= 0.0 ? "+" : "") + fixed1(vertical) + " m",
          "3D  " + fixed1(distance_3d) + " m"};
}

void draw_distance_panel(Painter& painter, ImVec2 c, double horizontal, double vertical, double distance_3d) {
  const ImVec2 min(c.x - 59.0f, c.y - 26.5f), max(c.x + 59.0f, c.y + 26.5f);
  painter.rect_fill(min, max, from_premultiplied(15, 15, 20, 220), 4.0f);
  painter.rect(min, max, AMBER, 1.0f, 4.0f);
  const std::array<std::string, 3> lines = distance_lines(horizontal, vertical, distance_3d);
  const float rows[3] = {11.5f, 26.5f, 41.5f};
  for (size_t i = 0; i < 3; ++i) painter.text_left(ImVec2(min.x + 8.0f, min.y + rows[i]), lines[i], 12.0f, IM_COL32_WHITE);
}

void draw_measurements_2d(Painter& painter, const RulerState& state, const MapTransform& map,
                          const core::TerrainProject& project, bool ruler_tool, const std::optional<Cell>& hovered) {
  const std::optional<size_t> lit = ruler_tool && hovered ? highlighted(state, *hovered) : std::nullopt;
  const ImU32 faint = with_alpha(AMBER, 80);
  for (size_t i = 0; i < state.measurements.size(); ++i) {
    const RulerMeasurement& m = state.measurements[i];
    if (!m.a) continue;
    const ImVec2 pa = cell_to_screen(map, *m.a);
    if (lit != i) {
      painter.circle_fill(pa, 3.0f, faint);
      if (m.b) {
        const ImVec2 pb = cell_to_screen(map, *m.b);
        painter.line(pa, pb, faint, 1.0f);
        painter.circle_fill(pb, 3.0f, faint);
      }
      continue;
    }
    const ImVec2 pb = cell_to_screen(map, *m.b);
    const bool sel = state.selected == i;
    draw_handle(painter, AMBER, sel && state.selected_end == RulerEnd::A, pa);
    painter.line(pa, pb, with_alpha(AMBER, 200), 2.0f);
    draw_handle(painter, AMBER, sel && state.selected_end == RulerEnd::B, pb);
    draw_ticks(painter, *m.a, *m.b, with_alpha(AMBER, 200), map);
    if (inside(project, *m.a) && inside(project, *m.b)) {
      const double dx = static_cast<double>(m.b->first - m.a->first), dz = static_cast<double>(m.b->second - m.a->second);
      const double dy = static_cast<double>(height(project, *m.b)) - static_cast<double>(height(project, *m.a));
      const ImVec2 mid((pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f - 22.0f);
      draw_distance_panel(painter, mid, std::sqrt(dx * dx + dz * dz), dy, std::sqrt(dx * dx + dz * dz + dy * dy));
    }
  }
  if (ruler_tool && state.measurements.empty() && hovered) {
    painter.circle(cell_to_screen(map, *hovered), 5.0f, faint, 1.5f);
  }
}

}  // namespace quarrend::app::ruler

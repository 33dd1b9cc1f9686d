// Sections: fresh kinds · fitting · flags · adding.
#include "app/panels/nodes_panel/editing/insert.hpp"

#include <algorithm>
#include <vector>

#include "app/panels/nodes_panel/editing/geometry.hpp"

namespace quarrend::app::nodes_panel {

namespace {
using K = core::NodeKindIndex;
using u128 = unsigned __int128;

const core::Node* node_by_id(const core::NodeGraph& g, uint32_t id) {
  for (const core::Node& n : g.nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}
}  // namespace

// ---- fresh kinds --------------------------------------------------------------------------------

uint32_t clock_seed(std::optional<u128> unix_nanos) {
  constexpr int64_t kSpan = 9'000'000'000;
  int64_t r = 0;
  if (unix_nanos) {
    const u128 p = *unix_nanos * static_cast<u128>(0x9E3779B97F4A7C15ull);
    const u128 rotated = (p << 17) | (p >> 111);
    const uint64_t y = static_cast<uint64_t>(rotated);
    const int64_t z = static_cast<int64_t>(y * 0xBF58476D1CE4E5B9ull);
    r = z % kSpan;
    if (r < 0) r += kSpan;
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(1'000'000'000 + r));
}

core::NodeKind fresh_kind(core::NodeKind kind, std::optional<u128> unix_nanos) {
  if (auto* z = kind.get<core::kinds::NoiseZone>()) z->seed = clock_seed(unix_nanos);
  if (auto* f = kind.get<core::kinds::NoiseField>()) f->seed = clock_seed(unix_nanos);
  return kind;
}

// ---- fitting ------------------------------------------------------------------------------------

namespace {
// Relays pass their input's type on; a new one has no input yet.
bool is_relay(const core::NodeKind& k) {
  return k.kind() == K::Preview || k.kind() == K::Portal || k.kind() == K::Reroute;
}
}  // namespace

std::optional<uint8_t> first_accepted_output(const core::NodeKind& kind, const core::NodeKind& target, uint8_t q) {
  const uint32_t n = std::min<uint32_t>(kind.output_count(), 256);
  for (uint32_t o = 0; o < n; ++o) {
    // An unwired relay's output counts as Scalar, as `connect` sees it.
    const core::PortType t = is_relay(kind) ? core::PortType::Scalar : kind.output_type(static_cast<uint8_t>(o));
    if (core::port_accepts(target, q, t)) return static_cast<uint8_t>(o);
  }
  return std::nullopt;
}

bool fits_between(const core::NodeKind& k, core::PortType t, const core::NodeKind& target, uint8_t q) {
  if (!core::first_accepting_input(k, t)) return false;
  const uint32_t outs = k.output_count();
  if (outs == 0) return false;
  // Once wired, a relay's output carries the wire's type.
  if (is_relay(k)) return core::port_accepts(target, q, t);
  return first_accepted_output(k, target, q).has_value();
}

// ---- flags --------------------------------------------------------------------------------------

std::optional<core::Connection> insertion_candidate(const NodesUiState& ui) {
  if (ui.selected_wires.size() != 1 || ui.selected_node || !ui.selected_nodes.empty() || !ui.selected_frames.empty()) {
    return std::nullopt;
  }
  return ui.selected_wires.front();
}

std::vector<bool> canvas_menu_flags(const core::NodeGraph& g, const NodesUiState& ui,
                                    const std::vector<CatalogueEntry>& entries) {
  const std::optional<core::Connection> c = insertion_candidate(ui);
  if (!c) return std::vector<bool>(entries.size(), true);
  const core::Node* to = node_by_id(g, c->to);
  if (!to) return std::vector<bool>(entries.size(), false);
  const core::PortType t = g.resolved_output_type(c->from, c->from_port);
  std::vector<bool> flags;
  flags.reserve(entries.size());
  for (const CatalogueEntry& e : entries) flags.push_back(fits_between(e.kind, t, to->kind, c->to_port));
  return flags;
}

std::vector<bool> suggestion_flags(const core::NodeGraph& g, const SuggestPopup& popup,
                                   const std::vector<CatalogueEntry>& entries) {
  std::vector<bool> flags;
  flags.reserve(entries.size());
  const std::optional<core::PortType> t =
      popup.source ? std::optional(g.resolved_output_type(popup.source->first, popup.source->second)) : std::nullopt;
  const core::Node* target = popup.target ? node_by_id(g, popup.target->first) : nullptr;
  for (const CatalogueEntry& e : entries) {
    if (t) {
      flags.push_back(core::first_accepting_input(e.kind, *t).has_value());
    } else if (popup.target) {
      if (e.kind.output_count() == 0) {
        flags.push_back(false);
      } else {
        flags.push_back(!target || first_accepted_output(e.kind, target->kind, popup.target->second).has_value());
      }
    } else {
      flags.push_back(true);
    }
  }
  return flags;
}

// ---- adding -------------------------------------------------------------------------------------

std::optional<uint32_t> frame_at_point(const core::NodeGraph& g, std::array<float, 2> p) {
  std::optional<uint32_t> best;
  size_t best_depth = 0;
  for (const core::Frame& f : g.frames) {
    if (f.collapsed) continue;
    const std::vector<uint32_t> up = g.frame_ancestors(f.id);
    const bool hidden = std::any_of(up.begin(), up.end(), [&](uint32_t a) {
      const auto it = std::find_if(g.frames.begin(), g.frames.end(), [&](const core::Frame& x) { return x.id == a; });
      return it != g.frames.end() && it->collapsed;
    });
    if (hidden) continue;
    const bool inside = p[0] >= f.pos[0] && p[0] <= f.pos[0] + f.size[0] && p[1] >= f.pos[1] &&
                        p[1] <= f.pos[1] + f.size[1];
    if (!inside) continue;
    if (!best || up.size() >= best_depth) {  // the later of equal depths is drawn on top
      best = f.id;
      best_depth = up.size();
    }
  }
  return best;
}

std::optional<uint32_t> append_node(core::NodeGraph& g, core::NodeKind kind, std::array<float, 2> pos) {
  core::Node n;
  n.kind = std::move(kind);
  return g.add_node_copy(n, pos);
}

void add_from_canvas_menu(core::NodeGraph& g, NodesUiState& ui, core::NodeKind kind, std::array<float, 2> pos) {
  const std::optional<core::Connection> c = insertion_candidate(ui);
  if (!c) {
    const std::optional<uint32_t> f = frame_at_point(g, pos);
    const std::optional<uint32_t> id = append_node(g, std::move(kind), pos);
    if (id && f) g.set_node_frame(*id, f);
    return;
  }
  const core::PortType t = g.resolved_output_type(c->from, c->from_port);
  const std::optional<uint32_t> id = append_node(g, std::move(kind), pos);
  if (!id) return;
  const core::NodeKind& nk = g.nodes.back().kind;
  const std::optional<uint8_t> p = core::first_accepting_input(nk, t);
  if (!p || !g.connect(c->from, c->from_port, *id, *p)) return;  // the new node stays, unconnected
  {
    const uint32_t outs = std::min<uint32_t>(node_by_id(g, *id)->kind.output_count(), 256);
    for (uint32_t q = 0; q < outs; ++q) {
      const core::Node* to = node_by_id(g, c->to);
      if (!to) break;
      const core::PortType tq = g.resolved_output_type(*id, static_cast<uint8_t>(q));
      if (!core::port_accepts(to->kind, c->to_port, tq)) continue;
      g.connect(*id, static_cast<uint8_t>(q), c->to, c->to_port);
      break;
    }
  }
  ui.selected_wires.clear();
  ui.selected_nodes.clear();
  ui.selected_node = *id;
}

void add_from_suggestion(core::NodeGraph& g, const SuggestPopup& popup, core::NodeKind kind, float s) {
  const std::array<float, 2> pos{popup.position[0] / s, popup.position[1] / s};
  const std::optional<uint32_t> f = frame_at_point(g, pos);
  const std::optional<uint32_t> id = append_node(g, std::move(kind), pos);
  if (!id) return;
  if (f) g.set_node_frame(*id, f);
  const core::NodeKind nk = node_by_id(g, *id)->kind;
  if (popup.source) {
    const core::PortType t = g.resolved_output_type(popup.source->first, popup.source->second);
    g.connect(popup.source->first, popup.source->second, *id, core::first_accepting_input(nk, t).value_or(0));
  } else if (popup.target) {
    if (const core::Node* m = node_by_id(g, popup.target->first)) {
      const uint8_t r = first_accepted_output(nk, m->kind, popup.target->second).value_or(0);
      g.connect(*id, r, popup.target->first, popup.target->second);
    }
  }
}

std::array<float, 2> add_menu_position(size_t node_count, float zoom, std::array<float, 2> pan) {
  const float z = std::max(zoom, 0.01f);
  const float o = 26.0f * static_cast<float>(node_count % 6);
  return {40.0f - pan[0] / z + o, 40.0f - pan[1] / z + o};
}

std::array<float, 2> free_add_position(const core::NodeGraph& g, const core::NodeKind& kind, std::array<float, 2> start) {
  constexpr float kGap = 24.0f;
  constexpr int kColumns = 6, kRows = 8;
  const auto no_title = [](const core::NodeKind&) { return 0.0f; };
  core::Node fresh;
  fresh.kind = kind;
  fresh.id = g.next_id;
  const Vec2 size = node_size_of(g, fresh, no_title);
  std::vector<std::array<float, 4>> taken;  // x0, z0, x1, z1 with half the gap around
  taken.reserve(g.nodes.size());
  for (const core::Node& n : g.nodes) {
    const Vec2 s = node_size_of(g, n, no_title);
    taken.push_back({n.pos[0] - kGap / 2, n.pos[1] - kGap / 2, n.pos[0] + s[0] + kGap / 2, n.pos[1] + s[1] + kGap / 2});
  }
  const float step_x = std::max(size[0], kMinNodeWidth) + kGap, step_y = size[1] + kGap;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::array<float, 2> at{start[0] + static_cast<float>(column) * step_x,
                                    start[1] + static_cast<float>(row) * step_y};
      const bool free = std::none_of(taken.begin(), taken.end(), [&](const std::array<float, 4>& t) {
        return at[0] < t[2] && at[0] + size[0] > t[0] && at[1] < t[3] && at[1] + size[1] > t[1];
      });
      if (free) return at;
    }
  }
  return start;
}

}  // namespace quarrend::app::nodes_panel

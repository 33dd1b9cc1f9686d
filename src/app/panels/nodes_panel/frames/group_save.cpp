// Sections: layer references · the group record · the save.
#include "app/panels/nodes_panel/frames/group_save.hpp"

#include <algorithm>
#include <set>

#include "io/project_file/node_library.hpp"

namespace quarrend::app::nodes_panel {

// ---- layer references ---------------------------------------------------------------------------

std::optional<core::LayerRef> node_layer_ref(const core::Node& node) {
  namespace k = core::kinds;
  using R = core::LayerRef;
  return std::visit(
      [](const auto& p) -> std::optional<R> {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, k::MaterialZone> || std::is_same_v<T, k::ApplyMaterial> ||
                      std::is_same_v<T, k::ConstantMaterial>) {
          return R::Material(p.id);
        } else if constexpr (std::is_same_v<T, k::BiomeZone> || std::is_same_v<T, k::ApplyBiome>) {
          return R::Biome(p.id);
        } else if constexpr (std::is_same_v<T, k::CoverZone> || std::is_same_v<T, k::ApplyCover>) {
          return R::Cover(p.id);
        } else if constexpr (std::is_same_v<T, k::ObjectZone> || std::is_same_v<T, k::ApplyObject>) {
          return R::Object(p.id);
        } else if constexpr (std::is_same_v<T, k::AnnotationZone> || std::is_same_v<T, k::ApplyAnnotation>) {
          return R::Annotation(p.id);
        } else if constexpr (std::is_same_v<T, k::ApplyResource>) {
          return R::Resource(p.id);
        } else if constexpr (std::is_same_v<T, k::ApplyFeature>) {
          return R::Feature(p.id);
        } else if constexpr (std::is_same_v<T, k::ApplyCombined>) {
          return R::Combined(p.id);
        } else if constexpr (std::is_same_v<T, k::LayerInput>) {
          return p.target;
        } else if constexpr (std::is_same_v<T, k::NearLayer>) {
          return p.water ? std::nullopt : std::optional<R>(p.target);
        } else if constexpr (std::is_same_v<T, k::Remove>) {
          if (const auto* l = std::get_if<core::remove_target::Layer>(&p.target)) return l->ref;
          return std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      node.kind.params);
}

// ---- the group record ---------------------------------------------------------------------------

std::optional<core::NodeGroup> group_from_frame(const core::NodeGraph& g, uint32_t frame, const LayerChoicesOf& choices) {
  const auto root = std::find_if(g.frames.begin(), g.frames.end(), [&](const core::Frame& f) { return f.id == frame; });
  if (root == g.frames.end()) return std::nullopt;
  const std::array<float, 2> origin = root->pos;
  core::NodeGroup out;
  out.title = root->title;
  out.color = root->color;
  const std::vector<uint32_t> subtree = g.frame_subtree_nodes(frame);
  const std::set<uint32_t> nodes(subtree.begin(), subtree.end());
  std::set<uint32_t> frames{frame};
  for (uint32_t d : g.frame_descendants(frame)) frames.insert(d);
  for (const core::Node& n : g.nodes) {
    if (!nodes.contains(n.id)) continue;
    const std::optional<core::LayerRef> r = node_layer_ref(n);
    if (!r || std::any_of(out.layers.begin(), out.layers.end(), [&](const core::GroupLayer& l) { return l.layer == *r; })) {
      continue;
    }
    if (!choices) continue;
    for (const auto& [ref, name] : choices(r->cat)) {
      if (ref != *r) continue;
      out.layers.push_back(core::GroupLayer{*r, name});
      break;
    }
  }
  for (const core::Node& n : g.nodes) {
    if (!nodes.contains(n.id)) continue;
    core::Node copy = n;
    copy.pos = {n.pos[0] - origin[0], n.pos[1] - origin[1]};
    out.nodes.push_back(std::move(copy));
  }
  for (const core::Connection& c : g.connections) {
    if (nodes.contains(c.from) && nodes.contains(c.to)) out.connections.push_back(c);
  }
  for (const core::Frame& f : g.frames) {
    if (!frames.contains(f.id)) continue;
    core::Frame copy = f;
    copy.pos = {f.pos[0] - origin[0], f.pos[1] - origin[1]};
    out.frames.push_back(std::move(copy));
  }
  return out;
}

// ---- the save -----------------------------------------------------------------------------------

bool save_frame_to_library(AppContext& ctx, uint32_t frame, const LayerChoicesOf& choices,
                           const std::function<void()>& saved) {
  const std::optional<core::NodeGroup> group = group_from_frame(ctx.node_graph, frame, choices);
  if (!group) return false;
  const Result<std::filesystem::path> written = io::node_library::save_group(*group);
  if (!written.has_value()) {
    ctx.set_status(ctx.locale.getf("nodes.library_save_failed", {written.error().message()}));
    return false;
  }
  if (saved) saved();
  ctx.set_status(ctx.locale.getf("nodes.library_saved", {group->title}));
  return true;
}

}  // namespace quarrend::app::nodes_panel

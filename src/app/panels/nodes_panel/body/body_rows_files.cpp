// The rows of the nodes whose body deals with files: an ImageInput shows its picture, its file
// name or "Image not found", and a "Choose an image…" button; an ExportHeightmap has its
// normalize switch, an "Export…" button and the range of its last export. The thumbnail is
// rebuilt only when the file's fingerprint in the node-image cache changed; the full picture is
// decoded by the graph inputs, never here.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/files/node_files.hpp"
#include "app/panels/nodes_panel/running/preview.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app::nodes_panel {

namespace {

using L = BodyLabel;
using K = core::NodeKindIndex;

std::optional<ImTextureID> texture_id(render::UiTextureStore* store, const std::string& name) {
  if (!store) return std::nullopt;
  const std::optional<render::UiTexture> t = store->find(name);
  if (!t) return std::nullopt;
  return reinterpret_cast<ImTextureID>(t->id);
}

// The node's thumbnail for fingerprint `f`: the cached one when it was made from that file state,
// else a new one from `image`; none when neither is at hand.
std::optional<std::pair<std::string, ImVec2>> thumbnail(BodyDeps& d, uint32_t node, const ImageState& st) {
  NodesUiState& ui = d.ui;
  const auto cached = ui.image_thumbs.find(node);
  if (cached != ui.image_thumbs.end() && cached->second.second == st.fingerprint) {
    const std::optional<render::UiTexture> t = d.textures ? d.textures->find(cached->second.first) : std::nullopt;
    if (t) return std::pair{cached->second.first, ImVec2(static_cast<float>(t->width), static_cast<float>(t->height))};
    return std::nullopt;
  }
  if (!st.image || !d.textures) return std::nullopt;
  const core::image::Rgba8Image small = opaque_rgba(image_thumbnail(*st.image));
  const std::string name = "nodes_img_" + std::to_string(node);
  // The same name is set again: the store replaces the pixels in place, so the old texture is
  // not released (that would take the new one with it).
  if (!d.textures->set(name, small.width, small.height, small.pixels, render::TextureFilter::Linear)) return std::nullopt;
  ui.image_thumbs[node] = {name, st.fingerprint};
  return std::pair{name, ImVec2(static_cast<float>(small.width), static_cast<float>(small.height))};
}

void image_rows(RowContext& rc) {
  const std::string& choose = rc.v.label(L::ChooseImage);
  if (widgets::named_item(ImGui::Button((choose + "##img").c_str()), choose)) {
    rc.req.choose_image = true;
  }
  if (!rc.v.image) return;
  const ImageRowState& st = *rc.v.image;
  if (st.missing) {
    const std::string& missing = rc.v.label(L::ImageMissing);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().error.u32());
    ImGui::TextUnformatted(missing.c_str());
    ImGui::PopStyleColor();
  } else {
    ImGui::TextUnformatted(st.name.c_str());
  }
  if (!st.thumbnail || st.thumb_size.x <= 0.0f || st.thumb_size.y <= 0.0f) return;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  if (avail.x <= 4.0f || avail.y <= 4.0f) return;
  const float k = std::min(avail.x / st.thumb_size.x, avail.y / st.thumb_size.y);
  ImGui::Image(*st.thumbnail, ImVec2(st.thumb_size.x * k, st.thumb_size.y * k));
}

void export_rows(RowContext& rc, core::kinds::ExportHeightmap& e) {
  rc.req.changed |= widgets::named_item(ImGui::Checkbox(rc.v.label(L::Normalize).c_str(), &e.normalize),
                                        rc.v.label(L::Normalize));
  const std::string& label = rc.v.label(L::ExportButton);
  if (widgets::named_item(ImGui::Button((label + "##export").c_str()), label)) {
    rc.req.export_heightmap = true;
  }
  if (!rc.v.export_range) return;
  const std::string text = export_range_text(rc.v.export_range->first, rc.v.export_range->second);
  ImGui::TextUnformatted(text.c_str());
}

void export_request(BodyDeps& d, uint32_t node) {
  AppContext& ctx = d.ctx;
  const core::Node* n = ctx.node_graph.node(node);
  if (!n || n->kind.kind() != K::ExportHeightmap) return;
  if (!ctx.project || ctx.project->width == 0 || ctx.project->depth == 0 || !ctx.services) return;
  const std::vector<platform::FileFilter> filters{{ctx.locale.get("nodes.filter_png").str(), {"png"}}};
  (void)ctx.services->pick_save_file_later(
      ctx.locale.get("nodes.export_btn").str(), filters, "heightmap.png", {},
      for_this_document(ctx, [&ctx, &ranges = d.ui.export_ranges, node](std::optional<std::filesystem::path> path) {
        // The picker may answer frames later: the node may have gone or changed kind meanwhile.
        const core::Node* now = ctx.node_graph.node(node);
        if (!path || !now || now->kind.kind() != K::ExportHeightmap) return;
        export_heightmap_node(ctx, ranges, node, *path);
      }));
}

// The picker's answer may come frames later, or at once (services whose boxes answer at once):
// the node's path is replaced when it comes and the graph marked changed there; true when that
// happened inside this call.
bool choose_image(BodyDeps& d, uint32_t node) {
  AppContext& ctx = d.ctx;
  if (!ctx.services) return false;
  const std::vector<platform::FileFilter> filters{
      {ctx.locale.get("overlay.filter_images").str(),
       {"png", "jpg", "jpeg", "bmp", "gif", "tga", "tiff", "tif", "webp"}}};
  // Set while this call runs: whether the answer came and changed the node.
  auto changed_in_call = std::make_shared<std::optional<bool>>(false);
  (void)ctx.services->pick_open_file_later(
      ctx.locale.get("nodes.choose_image").str(), filters,
      for_this_document(ctx, [&ctx, node, changed_in_call](std::optional<std::filesystem::path> path) {
        if (!path) return;
        // The node may have gone or changed kind meanwhile.
        core::Node* n = ctx.node_graph.node(node);
        auto* image = n ? n->kind.get<core::kinds::ImageInput>() : nullptr;
        if (!image) return;
        image->path = utf8::lossy(path->native());
        ctx.node_inputs_changed = true;
        if (*changed_in_call) **changed_in_call = true;
      }));
  const bool changed = changed_in_call->value_or(false);
  changed_in_call->reset();
  return changed;
}

}  // namespace

void prepare_file_values(BodyDeps& d, uint32_t node, BodyValues& v) {
  const core::Node* n = d.ctx.node_graph.node(node);
  const auto* input = n ? n->kind.get<core::kinds::ImageInput>() : nullptr;
  if (!input) return;
  const ImageState st = image_state(input->path, d.ctx.node_images);
  ImageRowState row;
  row.name = st.name;
  row.missing = st.missing;
  if (input->path.empty()) {
    v.image = std::move(row);
    return;
  }
  if (const auto thumb = thumbnail(d, node, st)) {
    row.thumbnail = texture_id(d.textures, thumb->first);
    row.thumb_size = thumb->second;
  }
  v.image = std::move(row);
}

std::string export_range_text(float lo, float hi) {
  char text[96];
  std::snprintf(text, sizeof text, "min %.1f \u00b7 max %.1f", static_cast<double>(lo), static_cast<double>(hi));
  return text;
}

void file_rows(RowContext& rc, core::NodeKind& kind) {
  if (kind.kind() == K::ImageInput) image_rows(rc);
  if (auto* e = kind.get<core::kinds::ExportHeightmap>()) export_rows(rc, *e);
}

bool carry_out_file_requests(BodyDeps& d, uint32_t node, const BodyRequests& req) {
  if (req.export_heightmap) export_request(d, node);
  return req.choose_image && choose_image(d, node);
}

}  // namespace quarrend::app::nodes_panel

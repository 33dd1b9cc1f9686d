// The posterize window (posterize_window.hpp).
//
// Sections: opening · apply · window (preview pane, divider, group rows, closing).
#include "app/windows/posterize/posterize_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/kit/block_widgets/block_keys.hpp"
#include "app/kit/document/document.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/image/resize_triangle.hpp"
#include "core/platform/file.hpp"
#include "core/project/passes.hpp"
#include "core/store/plane_storage.hpp"
#include "io/image/decode.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::posterize {

// ---- opening ----------------------------------------------------------------------------------

Result<PosterPicture> load_picture(const std::filesystem::path& path) {
  const io::image::DecodeLimits limits;
  auto bytes = core::read_whole_file(path, limits.max_file_bytes);
  if (!bytes) return std::move(bytes).error().context(path.string());
  QRN_TRY(core::image::Rgba8Image image, io::image::decode_rgba8(*bytes, limits).context(path.string()));
  return PosterPicture{std::move(image), io::image::has_16bit_channels(*bytes)};
}

void open_picture(AppContext& ctx, std::optional<PosterizeDialog>& slot, const std::filesystem::path& path) {
  Result<PosterPicture> picture = load_picture(path);
  if (!picture) {
    ctx.set_status(ctx.locale.getf("status.image_error", {picture.error().to_string()}));
    return;
  }
  const size_t k = slot ? slot->color_count : 4;
  // The new dialog uploads its textures under the same names, replacing the old dialog's pixels.
  slot = PosterizeDialog::make(std::move(*picture), k);
  ctx.set_status(ctx.locale.get("status.image_loaded").str());
}

// ---- apply ------------------------------------------------------------------------------------

namespace {

// The picture as the map's grid samples it: 8-bit RGB, resized to the map first when its file had
// 16-bit channels.
core::image::Rgb8Image grid_picture(const PosterPicture& picture, uint32_t width, uint32_t depth) {
  const core::image::Rgba8Image& src = picture.image;
  core::image::Rgb8Image rgb{src.width, src.height, std::vector<uint8_t>(src.pixel_count() * 3)};
  for (size_t i = 0; i < src.pixel_count(); ++i) {
    for (size_t c = 0; c < 3; ++c) rgb.pixels[i * 3 + c] = src.pixels[i * 4 + c];
  }
  if (!picture.wide_channels) return rgb;
  return core::image::resize_triangle(rgb, width, depth);
}

// The bytes the apply holds at once beyond the project: the RGB copy of the picture, the picture
// resized to the map (3 bytes a cell) and the undo copy of every tile.
bool apply_fits(const PosterPicture& picture, uint64_t cells, const std::optional<core::planes::MemFigures>& figures) {
  const uint64_t rgb = picture.image.pixel_count() * 3;
  uint64_t resized = 0, bytes = 0;
  if (__builtin_mul_overflow(cells, uint64_t{3}, &resized)) return false;
  if (__builtin_add_overflow(rgb, resized, &bytes)) return false;
  if (__builtin_add_overflow(bytes, core::planes::plane_bytes(cells), &bytes)) return false;
  return bytes <= core::planes::usable_bytes(figures);
}

// The pending materials the rows use, in the order rows first use them; their new project
// indices follow the project's `n0` materials.
struct Renumbered {
  std::vector<size_t> added;          // pending indices, in new-index order
  std::vector<ColorGroup> groups;     // rows with project indices only
};

Renumbered renumber(const PosterizeDialog& dialog, size_t n0) {
  Renumbered r;
  r.groups = dialog.groups;
  for (ColorGroup& g : r.groups) {
    if (!g.material || !is_pending(*g.material)) continue;
    const size_t i = pending_index(*g.material);
    if (i >= dialog.pending_materials.size()) {
      g.material.reset();
      continue;
    }
    auto it = std::find(r.added.begin(), r.added.end(), i);
    if (it == r.added.end()) it = r.added.insert(r.added.end(), i);
    g.material = n0 + static_cast<size_t>(it - r.added.begin());
  }
  return r;
}

void smooth_materials(core::TerrainProject& p, const std::vector<ColorGroup>& groups,
                      const std::vector<std::string>& block_ids) {
  for (const ColorGroup& g : groups) {
    if (!g.material || *g.material >= p.materials.size() || !g.smooth) continue;
    core::Material& m = p.materials[*g.material];
    m.smooth = true;
    m.smooth_blocks.resize(m.blocks.size());
    for (size_t b = 0; b < m.blocks.size(); ++b) {
      if (!m.smooth_blocks[b].empty()) continue;
      m.smooth_blocks[b] = block_widgets::pick_cover_block(m.blocks[b].block, block_ids);
    }
  }
}

}  // namespace

uint8_t apply_posterize_inner(const PosterColor& color, std::span<const ColorGroup> groups,
                              std::span<const std::optional<uint8_t>> paint, uint8_t surface) {
  if (groups.empty()) return surface;
  const size_t g = core::posterize::nearest_group(color, groups);
  return g < paint.size() && paint[g] ? *paint[g] : surface;
}

ApplyOutcome apply(const PosterizeDialog& dialog, ApplyDeps deps) {
  AppContext& ctx = deps.ctx;
  core::TerrainProject* p = ctx.project_mut();
  // A colour-map export reads the surface while it runs: the apply waits like for any job.
  if (!p || ctx.jobs.colormap) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return ApplyOutcome::Busy;
  }
  if (!apply_fits(dialog.source_image, p->cells(), ctx.services->ram_status())) {
    ctx.message = Message{ctx.locale.get("dialog.ram_low_title").str(), ctx.locale.get("dialog.ram_low_body").str()};
    return ApplyOutcome::NoMemory;
  }
  const size_t n0 = p->materials.size();
  Renumbered r = renumber(dialog, n0);
  for (const size_t i : r.added) {
    p->materials.push_back(dialog.pending_materials[i]);
    p->material_order.push_back(p->materials.size() - 1);
    deps.material_flags.eye.push_back(true);
    deps.material_flags.only.push_back(false);
  }
  ctx.dirty = true;
  smooth_materials(*p, r.groups, dialog.block_ids);

  const uint64_t width = p->width, depth = p->depth;
  if (width == 0 || depth == 0) {
    ctx.set_status(ctx.locale.get("status.posterize_applied").str());
    return ApplyOutcome::Applied;
  }
  const core::image::Rgb8Image picture =
      grid_picture(dialog.source_image, static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  const auto sampler =
      core::posterize::GridSampler::make(picture, static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  std::vector<std::optional<uint8_t>> paint(r.groups.size());
  for (size_t g = 0; g < r.groups.size(); ++g) {
    const auto& m = r.groups[g].material;
    if (m && *m < p->materials.size()) paint[g] = static_cast<uint8_t>(std::min<size_t>(*m, 255));
  }
  ctx.undo.begin_tiles();
  ctx.undo.capture_tiles_rect(*p, 0, 0, width - 1, depth - 1);
  const Status rewritten = core::map_surface_par(*p, [&](uint64_t i, uint8_t s) {
    return apply_posterize_inner(sampler.pixel(static_cast<uint32_t>(i % width), static_cast<uint32_t>(i / width)),
                                 r.groups, paint, s);
  });
  ctx.undo.record_rect(0, 0, width - 1, depth - 1);
  core::Losses losses = ctx.undo.end_stroke(*p);
  core::compact_stacks(*p);
  if (ctx.preview_project) ctx.node_inputs_changed = true;
  const core::CellRect rect{0, 0, width - 1, depth - 1};
  document::mark_changed_area(ctx, deps.renderer, rect);
  // A tile the rewrite could not load kept its old surface; the capture may have read it anyway.
  if (!rewritten && losses.tiles == 0 && losses.cells == 0) losses.tiles = 1;
  const std::string lost = tools::undo_loss_text(ctx, losses, 0);
  ctx.set_status(lost.empty() ? ctx.locale.get("status.posterize_applied").str() : lost);
  return ApplyOutcome::Applied;
}

// ---- window -----------------------------------------------------------------------------------

namespace {

struct Texts {
  std::string title, colors, randomize, pick, unlock, assign, material, ignore, create, smooth, smooth_tip, apply,
      close, unsaved_title, unsaved_msg, close_without, cancel;
};

Texts texts(const core::localization::Locale& loc) {
  const auto t = [&](std::string_view key) { return loc.get(key).str(); };
  return {t("dialog_posterize.title") + "###posterize",
          t("dialog_posterize.colors"),
          t("dialog_posterize.randomize_tooltip"),
          t("dialog_posterize.pick_color"),
          t("dialog_posterize.unlock_color"),
          t("dialog_posterize.assign_material"),
          t("dialog_posterize.material"),
          t("dialog_posterize.ignore"),
          "+ " + t("dialog_posterize.create_material"),
          t("dialog_posterize.smooth"),
          t("dialog_posterize.smooth_tooltip"),
          t("dialog_posterize.apply_to_map"),
          t("dialog.close"),
          t("dialog_posterize.unsaved_title") + "###posterize_unsaved",
          t("dialog_posterize.unsaved_msg"),
          t("dialog_posterize.close_without_apply"),
          t("dialog.cancel")};
}

enum class PosterIcon : uint8_t { Random, Eyedropper };

widgets::Icon poster_icon(render::UiTextureStore* store, PosterIcon icon) {
  if (store == nullptr) return std::nullopt;
  const std::string_view file = icon == PosterIcon::Random ? "random.svg" : "eyedropper.svg";
  std::string_view svg;
  for (const widgets::KitIconFile& f : POSTER_ICON_FILES) {
    if (f.name == file) svg = f.text;
  }
  const auto side = static_cast<uint32_t>(std::ceil(24.0f * widgets::px_per_point()));
  const auto tex = widgets::icon_texture(*store, "bytes://../../assets/icons/" + std::string(file), svg, side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

// The toolkit counts wheel notches; the zoom rule is written for scroll deltas in points.
constexpr float kWheelPoints = 50.0f;

ImTextureID tex_id(const render::UiTexture& t) { return reinterpret_cast<ImTextureID>(t.id); }

// What one frame of the window asks for after it is drawn.
struct FrameRequests {
  bool apply = false;
  bool close = false;
  std::optional<size_t> unlock;
  std::optional<std::array<uint32_t, 2>> picked;
};

// One picture of the preview pane: zoom by wheel, pan by drag, a click (without drag) picks.
void preview_picture(PosterizeDialog& d, const char* id, const render::UiTexture* tex, ImVec2 size, ImVec2 uv0,
                     ImVec2 uv1, FrameRequests& req, const std::optional<render::UiTexture>& overlay) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + size.x, at.y + size.y);
  if (tex) dl->AddImage(tex_id(*tex), at, end, uv0, uv1);
  if (overlay) dl->AddImage(tex_id(*overlay), at, end, uv0, uv1);
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemHovered()) {
    const float delta = io.MouseWheel * kWheelPoints;
    if (std::abs(delta) > 0.01f) d.zoom = std::clamp(d.zoom + delta * 0.005f, 0.25f, 8.0f);
    if (d.picking_row) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  }
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && size.x > 0 && size.y > 0) {
    d.pan[0] -= io.MouseDelta.x / size.x / d.zoom;
    d.pan[1] -= io.MouseDelta.y / size.y / d.zoom;
  }
  if (ImGui::IsItemDeactivated() && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left) && size.x > 0 &&
      size.y > 0) {
    const float u = std::clamp(uv0.x + (io.MousePos.x - at.x) / size.x * (uv1.x - uv0.x), 0.0f, 0.9999f);
    const float v = std::clamp(uv0.y + (io.MousePos.y - at.y) / size.y * (uv1.y - uv0.y), 0.0f, 0.9999f);
    req.picked = std::array<uint32_t, 2>{static_cast<uint32_t>(u * static_cast<float>(d.preview_width)),
                                         static_cast<uint32_t>(v * static_cast<float>(d.preview_height))};
  }
}

void preview_pane(PosterizeDialog& d, float avail_h, WindowDeps& deps, FrameRequests& req, const Texts& tx) {
  const float t_height = std::max(std::min(d.split * avail_h, avail_h), 80.0f);
  const float a = static_cast<float>(d.preview_height) / static_cast<float>(std::max(d.preview_width, 1u));
  const float fit_w = (ImGui::GetContentRegionAvail().x - 8.0f) / 2.0f;
  const float disp = std::max(std::min(fit_w, t_height / std::max(a, 0.001f)), 1.0f);
  const ImVec2 size(disp, disp * a);
  const float w = std::min(0.5f / d.zoom, 0.5f);
  const float cx = std::clamp(d.pan[0] + 0.5f, w, 1.0f - w), cy = std::clamp(d.pan[1] + 0.5f, w, 1.0f - w);
  const ImVec2 uv0(cx - w, cy - w), uv1(cx + w, cy + w);
  const float row_w = 2 * disp + 8.0f;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((ImGui::GetContentRegionAvail().x - row_w) / 2.0f, 0.0f));
  const render::UiTexture* original = d.original_tex ? &*d.original_tex : nullptr;
  preview_picture(d, "##poster_original", original, size, uv0, uv1, req, std::nullopt);
  ImGui::SameLine(0.0f, 8.0f);
  std::optional<render::UiTexture> overlay;
  if (d.hover_row && deps.textures) {
    const uint32_t cover = ImGui::GetColorU32(ImGuiCol_WindowBg) | IM_COL32_A_MASK;
    overlay = d.hover_overlay_tex(*deps.textures, *d.hover_row, cover);
  }
  preview_picture(d, "##poster_result", d.result_tex ? &*d.result_tex : nullptr, size, uv0, uv1, req, overlay);
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::TextUnformatted(tx.colors.c_str());
  ImGui::SameLine();
  int count = static_cast<int>(d.color_count);
  ImGui::SetNextItemWidth(160.0f);
  if (ImGui::SliderInt("##poster_colors", &count, 1, 15) && count != static_cast<int>(d.color_count)) {
    d.set_color_count(static_cast<size_t>(std::clamp(count, 1, 15)));
  }
  ImGui::SameLine(0.0f, 12.0f);
  const widgets::Response dice = widgets::icon_button(poster_icon(deps.textures, PosterIcon::Random), "##poster_seed");
  if (dice.hovered) ImGui::SetTooltip("%s", tx.randomize.c_str());
  if (dice.clicked) d.new_seed(deps.nanos_since_epoch);
  if (d.picking_row && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) d.picking_row.reset();
}

void divider(PosterizeDialog& d, float avail_h) {
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::InvisibleButton("##poster_split", ImVec2(std::max(w, 1.0f), 10.0f));
  const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  if (ImGui::IsItemActive() && avail_h > 1.0f) {
    d.split = std::clamp(d.split + ImGui::GetIO().MouseDelta.y / avail_h, 0.15f, 0.85f);
  }
  const ImU32 col = hot ? theme::tk().accent.u32() : ImGui::GetColorU32(ImGuiCol_Separator);
  const float mx = at.x + w / 2.0f, my = at.y + 5.0f;
  for (const float off : {-16.0f, 0.0f, 16.0f}) {
    ImGui::GetWindowDrawList()->AddLine(ImVec2(mx + off - 6.0f, my), ImVec2(mx + off + 6.0f, my), col, 2.0f);
  }
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
}

std::string hex_of(const PosterColor& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

void material_combo(PosterizeDialog& d, size_t row, const std::vector<std::string>& names, size_t n,
                    const Texts& tx) {
  ColorGroup& g = d.groups[row];
  const std::optional<size_t> shown = d.display_index(g.material, n);
  const std::string& preview = shown && *shown < names.size() ? names[*shown] : tx.ignore;
  ImGui::PushID("posterize_mat");
  ImGui::PushID(static_cast<int>(row));
  ImGui::SetNextItemWidth(130.0f);
  if (ImGui::BeginCombo("##mat", preview.c_str())) {
    if (ImGui::Selectable(tx.ignore.c_str(), !shown)) g.material.reset();
    for (size_t i = 0; i < names.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_label(shown == i, names[i])) g.material = d.ref_of_display(i, n);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
}

void suggestion_strip(PosterizeDialog& d, size_t row, WindowDeps& deps) {
  // Taking a block never touches the suggestions, so the list stays valid through the loop.
  const std::vector<std::string>& ids = d.suggestions_for(d.groups[row].color);
  if (ids.empty()) return;
  ImGui::PushID("poster_blocks");
  ImGui::PushID(static_cast<int>(row));
  ImGui::BeginChild("##strip", ImVec2(0.0f, 46.0f + ImGui::GetStyle().ScrollbarSize), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##tile", ImVec2(40.0f, 46.0f));
    if (ImGui::IsItemVisible() && deps.thumbs.queue) deps.thumbs.request(ids[i]);
    if (deps.thumbs.table) {
      if (const auto tex = deps.thumbs.lookup(ids[i])) {
        ImGui::GetWindowDrawList()->AddImage(*tex, at, ImVec2(at.x + 40.0f, at.y + 46.0f));
      }
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", posterize_panel::block_display_name(ids[i]).c_str());
    if (clicked) press_suggestion(deps.ctx, d, row, ids[i]);
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopID();
}

void group_row(PosterizeDialog& d, size_t row, WindowDeps& deps, const std::vector<std::string>& names, size_t n,
               FrameRequests& req, const Texts& tx) {
  ImGui::PushID(static_cast<int>(row));
  const bool picking = d.picking_row == row;
  const bool locked = d.groups[row].locked;
  // The eyedropper: selected while picking, accent while locked.
  if (picking) ImGui::PushStyleColor(ImGuiCol_Button, theme::tk().accent.vec4());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::Button("##pick", ImVec2(18.0f, 18.0f));
  if (picking) ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", locked ? tx.unlock.c_str() : tx.pick.c_str());
  if (const widgets::Icon icon = poster_icon(deps.textures, PosterIcon::Eyedropper)) {
    const ImU32 tint = picking ? theme::tk().on_accent.u32()
                       : locked ? theme::tk().accent.u32()
                                : ImGui::GetColorU32(ImGuiCol_Text);
    ImGui::GetWindowDrawList()->AddImage(*icon, ImVec2(at.x + 3.0f, at.y + 3.0f), ImVec2(at.x + 15.0f, at.y + 15.0f),
                                         ImVec2(0, 0), ImVec2(1, 1), tint);
  }
  if (pressed) {
    if (locked) {
      req.unlock = row;
    } else if (picking) {
      d.picking_row.reset();
    } else {
      d.picking_row = row;
    }
  }
  ImGui::SameLine(0.0f, 4.0f);
  const PosterColor c = d.groups[row].color;
  const ImVec2 sw = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(12.0f, 12.0f));
  ImGui::GetWindowDrawList()->AddRectFilled(sw, ImVec2(sw.x + 12.0f, sw.y + 12.0f), IM_COL32(c[0], c[1], c[2], 255),
                                            2.0f);
  ImGui::SameLine(0.0f, 4.0f);
  ImGui::TextUnformatted(hex_of(c).c_str());
  ImGui::SameLine(0.0f, 8.0f);
  ImGui::TextUnformatted(tx.material.c_str());
  ImGui::SameLine();
  material_combo(d, row, names, n, tx);
  ImGui::SameLine();
  if (ImGui::Button(tx.create.c_str())) press_new_material(deps.ctx, d, row);
  ImGui::SameLine(0.0f, 8.0f);
  ImGui::BeginDisabled(!d.groups[row].material);
  ImGui::Checkbox(tx.smooth.c_str(), &d.groups[row].smooth);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tx.smooth_tip.c_str());
  ImGui::EndDisabled();
  suggestion_strip(d, row, deps);
  ImGui::PopID();
}

void group_list(PosterizeDialog& d, WindowDeps& deps, FrameRequests& req, const Texts& tx) {
  ImGui::TextUnformatted(tx.assign.c_str());
  const std::optional<size_t> focus = d.focus_row;
  d.focus_row.reset();
  d.hover_row.reset();
  const std::vector<core::Material>& materials = deps.ctx.project->materials;
  const std::vector<std::string> names = d.material_names(materials);
  const size_t n = materials.size();
  const float height = std::max(ImGui::GetContentRegionAvail().y - 52.0f, 120.0f);
  ImGui::BeginChild("posterize_groups_scroll", ImVec2(0.0f, height));
  const ImGuiStyle& style = ImGui::GetStyle();
  for (size_t row = 0; row < d.groups.size(); ++row) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(top.x + 6.0f, top.y + 6.0f));
    ImGui::BeginGroup();
    group_row(d, row, deps, names, n, req, tx);
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + 6.0f;
    const ImVec2 box_max(top.x + width, bottom);
    ImGui::GetWindowDrawList()->AddRect(top, box_max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
    ImGui::Dummy(ImVec2(width, style.ItemSpacing.y));
    if (ImGui::IsMouseHoveringRect(top, box_max)) d.hover_row = row;
    if (focus == row) ImGui::SetScrollFromPosY((top.y + bottom) / 2.0f - ImGui::GetWindowPos().y, 0.5f);
  }
  ImGui::EndChild();
  if (req.unlock) d.unlock_row(*req.unlock);
}

// The confirmation before assignments are dropped; true when the user chose to close anyway.
bool confirm_close(PosterizeDialog& d, const Texts& tx) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  bool close = false;
  if (ImGui::Begin(tx.unsaved_title.c_str(), nullptr,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                       ImGuiWindowFlags_NoMove)) {
    ImGui::TextUnformatted(tx.unsaved_msg.c_str());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button(tx.close_without.c_str())) close = true;
    ImGui::SameLine();
    if (ImGui::Button(tx.cancel.c_str())) d.confirm_close = false;
  }
  ImGui::End();
  return close;
}

}  // namespace

void press_new_material(AppContext& ctx, PosterizeDialog& dialog, size_t row) {
  const size_t n = ctx.project ? ctx.project->materials.size() : 0;
  if (!dialog.create_material_for_row(row, n)) ctx.set_status(ctx.locale.get("status.layer_limit").str());
}

void press_suggestion(AppContext& ctx, PosterizeDialog& dialog, size_t row, const std::string& id) {
  const size_t n = ctx.project ? ctx.project->materials.size() : 0;
  if (!dialog.take_suggested_block(row, n, id)) ctx.set_status(ctx.locale.get("status.layer_limit").str());
}

void press_apply(std::optional<PosterizeDialog>& slot, ApplyDeps deps, std::vector<std::string>& retired_textures) {
  if (!slot) return;
  if (apply(*slot, deps) == ApplyOutcome::Applied) close_dialog(slot, retired_textures);
}

void request_close(std::optional<PosterizeDialog>& slot, std::vector<std::string>& retired_textures) {
  if (!slot) return;
  if (slot->has_assignments()) {
    slot->confirm_close = true;
    return;
  }
  close_dialog(slot, retired_textures);
}

void close_dialog(std::optional<PosterizeDialog>& slot, std::vector<std::string>& retired_textures) {
  if (!slot) return;
  for (std::string& name : slot->texture_names()) retired_textures.push_back(std::move(name));
  slot.reset();
}

void draw_window(std::optional<PosterizeDialog>& slot, WindowDeps deps) {
  if (!slot || !deps.ctx.project) return;
  PosterizeDialog& d = *slot;
  if (!d.blocks_loaded) {
    d.block_colors.clear();
    d.block_ids.clear();
    if (deps.blocks) {
      const render::block_textures::BlockColors& colors = deps.blocks->block_colors();
      d.block_colors.reserve(colors.size());
      for (const auto& [id, lab] : colors) d.block_colors.emplace_back(id, core::color::Lab{lab[0], lab[1], lab[2]});
      d.block_ids = deps.blocks->all_ids();
    }
    d.blocks_loaded = true;
  }
  const Texts tx = texts(deps.ctx.locale);
  FrameRequests req;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(900.0f, 700.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 450.0f,
                                 vp->WorkPos.y + vp->WorkSize.y * 0.5f - 350.0f),
                          ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(500.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  bool open = true;
  if (ImGui::Begin(tx.title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    const float avail_h = ImGui::GetContentRegionAvail().y;
    if (d.dirty && deps.textures) d.refresh(*deps.textures);
    preview_pane(d, avail_h, deps, req, tx);
    if (req.picked) d.click_pixel((*req.picked)[0], (*req.picked)[1]);
    divider(d, avail_h);
    group_list(d, deps, req, tx);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::Separator();
    if (widgets::named_item(ImGui::Button(tx.apply.c_str()), tx.apply)) req.apply = true;
    ImGui::SameLine();
    if (ImGui::Button(tx.close.c_str())) req.close = true;
  }
  ImGui::End();
  if (!open) req.close = true;
  if (req.apply) {
    press_apply(slot, {deps.ctx, deps.renderer, deps.material_flags}, deps.retired_textures);
    return;
  }
  if (req.close) request_close(slot, deps.retired_textures);
  if (slot && slot->confirm_close && confirm_close(*slot, tx)) close_dialog(slot, deps.retired_textures);
}

}  // namespace quarrend::app::posterize

// The heightmap import window: opening it from the picker or a dropped picture, the form column
// (bounds, pixel heights, sea level, range, zone or resize, tile rows) beside the right-hand pane
// (zone canvas, tile canvas or plain preview), and Import or Cancel.
//
// Sections: opening · canvases · window · form · job start.
#include "app/windows/heightmap_import/heightmap_import_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/windows/heightmap_import/heightmap_import_model.hpp"
#include "app/panels/layers_editors/preview_split.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/kit/shell/project_files.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app {
namespace {

using io::heightmap::DecodedHeightmap;
using io::heightmap::TilePosition;

constexpr float kControlWidth = 170.0f;

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

ImU32 quarter(theme::Color32 c) {
  const auto q = [](uint8_t v) { return static_cast<uint8_t>(v / 4); };
  return IM_COL32(q(c.r), q(c.g), q(c.b), q(c.a));
}

theme::Style current_style() { return theme::style_for(theme::variant_of(ImGui::GetStyle())); }

// The canvas's button and background; the rectangle shrunk by 16 points on every side.
files::ScreenRect canvas_frame(const char* id, float width, float height) {
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const ImVec2 size(std::max(width, 1.0f), std::max(height, 1.0f));
  widgets::named_item(ImGui::InvisibleButton(id, size), id);
  ImGui::GetWindowDrawList()->AddRectFilled(p0, add(p0, size), theme::tk().bg_inset.u32(), 4.0f);
  return {p0.x + 16, p0.y + 16, p0.x + std::max(size.x - 16, 17.0f), p0.y + std::max(size.y - 16, 17.0f)};
}

ImTextureID texture_id(const std::optional<render::UiTexture>& t) {
  return t ? reinterpret_cast<ImTextureID>(t->id) : ImTextureID{};
}

// A drop-down of fixed choices showing the current value; true when one was chosen.
template <size_t N>
bool bound_combo(const char* id, int16_t& value, const int16_t (&choices)[N]) {
  bool changed = false;
  if (ImGui::BeginCombo(id, std::to_string(value).c_str())) {
    for (int16_t c : choices) {
      if (ImGui::Selectable(std::to_string(c).c_str(), c == value)) {
        changed = c != value;
        value = c;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

void error_line(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, current_style().error_text.vec4());
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

}  // namespace

// ---- opening ------------------------------------------------------------------------------------

namespace heightmap_import {

namespace {

// The pictures decoded and the dialog they open built, on any thread: one picture's, or the tiles'
// when all have one size.
Result<HeightmapOpening> decode_opening(const std::vector<std::filesystem::path>& paths, int16_t water,
                                        const std::atomic<bool>* stop = nullptr, io::Progress* progress = nullptr) {
  QRN_TRY(std::vector<DecodedHeightmap> pictures, io::heightmap::decode_heightmaps(paths, stop, progress));
  if (pictures.size() == 1) return HeightmapOpening{HeightmapImportDialog::single(paths[0], std::move(pictures.front()), water)};
  const DecodedHeightmap& first = pictures.front();
  const bool same = std::all_of(pictures.begin(), pictures.end(), [&](const DecodedHeightmap& p) {
    return p.width == first.width && p.height == first.height;
  });
  if (!same) return HeightmapOpening{};
  return HeightmapOpening{HeightmapImportDialog::new_tiled(paths[0], std::move(pictures), water)};
}

int16_t water_level(const AppContext& ctx) { return ctx.project ? ctx.project->water_level : int16_t{62}; }

// The decoded pictures shown: the failure on the status line, the size-mismatch message, or the
// window, which replaces one already open. The sea level is the project's as the window opens.
void show_opening(HeightmapImportState& state, AppContext& ctx, Result<HeightmapOpening> opening) {
  if (!opening) {
    ctx.set_status(ctx.locale.getf("status.heightmap_import_failed", {opening.error().to_string()}));
    return;
  }
  if (!opening->dialog) {
    ctx.message = Message{ctx.locale.get("dialog_heightmap.title").str(),
                          ctx.locale.get("dialog_heightmap.tiles_size_mismatch").str()};
    return;
  }
  state.world_read.reset();
  state.dialog = std::move(*opening->dialog);
  state.dialog->sea_level = water_level(ctx);
}

}  // namespace

void pick_files(HeightmapImportState& state, AppContext& ctx) {
  if (ctx.jobs.heightmap_import) return;
  if (state.decode) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  // The answer may come frames later: `open` then refuses it while a decode started meanwhile
  // runs, and the import job checks its own slot when it starts.
  (void)ctx.services->pick_open_files_later(
      ctx.locale.get("menu.import_heightmap").str(),
      {platform::FileFilter{ctx.locale.get("file.filter_heightmap").str(), {"png", "tif", "tiff"}}},
      [&state, &ctx](std::vector<std::filesystem::path> paths) {
        if (!paths.empty() && !ctx.jobs.heightmap_import) open(state, ctx, paths);
      });
}

void open(HeightmapImportState& state, AppContext& ctx, const std::vector<std::filesystem::path>& paths,
          uint64_t in_call_pixels) {
  if (paths.empty()) return;
  // One decode at a time: the pictures of a second would wait in memory beside the first's.
  if (state.decode) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  if (io::heightmap::heightmap_decode_estimate(paths) <= in_call_pixels) {
    show_opening(state, ctx, decode_opening(paths, water_level(ctx)));
    return;
  }
  HeightmapDecodeJob decode;
  decode.job = Job<HeightmapOpening>::start(
      [paths, water = water_level(ctx), stop = decode.stop](io::Progress& progress) {
        progress.start(paths.size() * io::heightmap::kHeightmapDecodeSteps);
        return decode_opening(paths, water, stop.get(), &progress);
      },
      decode.stop);
  state.decode = std::move(decode);
}

void step_decode(HeightmapImportState& state, AppContext& ctx, AppHost& host) {
  HeightmapDecodeJob& running = *state.decode;
  if (!running.job.finished()) {
    ctx.show_progress(running.job.progress(), ctx.locale.get("progress.decoding_heightmap").str());
    host.request_repaint();
    return;
  }
  JobOutcome<HeightmapOpening> outcome = running.job.join();
  state.decode.reset();
  ctx.status_progress_total = 0;
  if (auto* opening = std::get_if<HeightmapOpening>(&outcome)) {
    show_opening(state, ctx, std::move(*opening));
  } else if (auto* error = std::get_if<Error>(&outcome)) {
    show_opening(state, ctx, std::move(*error));
  } else {
    show_opening(state, ctx, Error::other(outcome_error_text(outcome)));
  }
}

}  // namespace heightmap_import

// ---- canvases -----------------------------------------------------------------------------------

namespace files {

void tiles_canvas(HeightmapImportDialog& d, const std::optional<render::UiTexture>& picture, float width,
                  float height) {
  const ScreenRect inner = canvas_frame("##tiles_canvas", width, height);
  if (!d.heightmap || d.heightmap->width == 0 || d.heightmap->height == 0) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float pw = static_cast<float>(d.heightmap->width), ph = static_cast<float>(d.heightmap->height);
  const float s = std::min(inner.width() / pw, inner.height() / ph);
  const ImVec2 origin(inner.left + (inner.width() - pw * s) * 0.5f, inner.top + (inner.height() - ph * s) * 0.5f);
  const ImVec2 end(origin.x + pw * s, origin.y + ph * s);
  if (ImTextureID tex = texture_id(picture)) dl->AddImage(tex, origin, end);
  if (!d.tiles || d.tiles->tiles.empty()) return;
  TileSet& t = *d.tiles;
  const float tw = static_cast<float>(t.tiles[0].width), th = static_cast<float>(t.tiles[0].height);
  const float ov = static_cast<float>(t.overlap);
  const ImVec2 step((tw - ov) * s, (th - ov) * s);
  const auto [columns, rows] = t.grid();
  const size_t n = std::min(t.tiles.size(), t.positions.size());
  const auto cell_origin = [&](TilePosition c) {
    return ImVec2(origin.x + static_cast<float>(c.column) * step.x, origin.y + static_cast<float>(c.row) * step.y);
  };
  const ImU32 weak = current_style().weak_text.u32();
  for (size_t i = 0; i < n; ++i) {
    const ImVec2 a = cell_origin(t.positions[i]);
    const ImVec2 b(a.x + tw * s, a.y + th * s);
    dl->AddRect(a, b, weak, 0.0f, 0, 1.0f);
    const std::string& name = t.tiles[i].name;
    const std::string label = name.size() > 18 ? name.substr(name.size() - 18) : name;
    shadowed_label(dl, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), label);
  }

  const ImGuiIO& io = ImGui::GetIO();
  const auto inside_picture = [&](ImVec2 p) { return p.x >= origin.x && p.x < end.x && p.y >= origin.y && p.y < end.y; };
  if (ImGui::IsItemActivated() && inside_picture(io.MouseClickedPos[0])) {
    const TilePosition cell = tile_cell_at(io.MouseClickedPos[0], origin, step, columns, rows);
    t.dragging.reset();
    for (size_t i = 0; i < n; ++i) {
      if (t.positions[i] == cell) t.dragging = i;
    }
  }
  const bool pointer = ImGui::IsMousePosValid();
  if (t.dragging && *t.dragging < n) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 a = cell_origin(t.positions[*t.dragging]);
    dl->AddRectFilled(a, ImVec2(a.x + step.x, a.y + step.y), quarter(theme::tk().accent));
    if (pointer) {
      const ImVec2 c = cell_origin(tile_cell_at(io.MousePos, origin, step, columns, rows));
      dl->AddRect(c, ImVec2(c.x + step.x, c.y + step.y), theme::tk().accent.u32(), 0.0f, 0, 2.0f);
    }
    if (!ImGui::IsItemActive()) {
      const size_t moved = *t.dragging;
      t.dragging.reset();
      if (pointer && t.move_tile(moved, tile_cell_at(io.MousePos, origin, step, columns, rows))) d.reassemble();
    }
  } else if (t.dragging) {
    t.dragging.reset();
  } else if (ImGui::IsItemHovered() && inside_picture(io.MousePos)) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
}

void heightmap_zone_canvas(HeightmapImportDialog& d, const std::optional<render::UiTexture>& world,
                           const std::optional<render::UiTexture>& picture, uint64_t map_width, uint64_t map_length,
                           float width, float height) {
  const ScreenRect inner = canvas_frame("##zone_canvas", width, height);
  const FrameValues start{d.zone_x, d.zone_z, static_cast<int64_t>(d.zone_width), static_cast<int64_t>(d.zone_length)};
  const CanvasLayout v = d.frame_drag ? d.frame_drag->layout : fit_canvas(inner, start, map_width, map_length);
  const auto at = [&](float x, float z) {
    return ImVec2((x - v.low_x) * v.scale + v.origin_x, (z - v.low_z) * v.scale + v.origin_y);
  };
  const ImVec2 ma = at(0, 0), mb = at(static_cast<float>(map_width), static_cast<float>(map_length));
  const ImVec2 za = at(static_cast<float>(d.zone_x), static_cast<float>(d.zone_z));
  const ImVec2 zb = at(static_cast<float>(d.zone_x) + static_cast<float>(d.zone_width),
                       static_cast<float>(d.zone_z) + static_cast<float>(d.zone_length));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ImTextureID tex = texture_id(world)) dl->AddImage(tex, ma, mb);
  if (ImTextureID tex = texture_id(picture)) dl->AddImage(tex, za, zb);
  const ScreenRect map{ma.x, ma.y, mb.x, mb.y}, zone{za.x, za.y, zb.x, zb.y};
  veil_outside(dl, map, zone);
  dl->AddRect(ma, mb, current_style().weak_text.u32(), 0.0f, 0, 1.0f);
  dl->AddRect(za, zb, theme::tk().accent.u32(), 0.0f, 0, 2.0f);
  shadowed_label(dl, ImVec2((za.x + zb.x) * 0.5f, (za.y + zb.y) * 0.5f),
                 std::to_string(d.zone_width) + " \xC3\x97 " + std::to_string(d.zone_length));

  FrameValues values = start;
  drag_frame(zone, v, d.frame_drag, values, 16);
  d.zone_x = values.offset_x;
  d.zone_z = values.offset_z;
  d.zone_width = static_cast<uint64_t>(std::clamp<int64_t>(values.width, 1, 65536));
  d.zone_length = static_cast<uint64_t>(std::clamp<int64_t>(values.depth, 1, 65536));
}

}  // namespace files

// ---- window -------------------------------------------------------------------------------------

namespace heightmap_import {
namespace {

// The right-hand pane: the zone canvas over the world, the tile canvas, or the plain preview.
void draw_pane(const AppContext& ctx, AppHost& host, HeightmapImportDialog& d, std::optional<PreviewRead>& world_read,
               const std::optional<render::UiTexture>& picture, float width, float height);
// The form column and its tile rows.
void draw_form(const AppContext& ctx, HeightmapImportDialog& d);
void draw_tile_rows(const AppContext& ctx, HeightmapImportDialog& d);

}  // namespace

void draw_window(HeightmapImportState& state, AppContext& ctx, AppHost& host) {
  HeightmapImportDialog& d = *state.dialog;
  d.clamp_sea_level();
  std::optional<render::UiTexture> picture;
  if (auto made = d.preview_texture(host.textures())) {
    picture = *made;
  } else {
    core::log::info("[heightmap import] preview texture refused: " + made.error().to_string());
  }
  const bool valid = d.heights_valid() && d.pixel_heights_valid();

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(960.0f, 640.0f), ImGuiCond_Appearing);
  bool open = true;
  files::DialogKeys clicked;
  const std::string title = ctx.locale.get("dialog_heightmap.title").str() + "###heightmap_import";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    const float body_h = std::max(ImGui::GetContentRegionAvail().y, 120.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    const float column = preview_split_left(d.split, avail, 200.0f, 200.0f);
    ImGui::BeginChild("##hm_form", ImVec2(column, body_h), false);
    const float footer_h = ImGui::GetFrameHeightWithSpacing() + 24.0f;
    ImGui::BeginChild("##hm_rows", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - footer_h, 1.0f)), false);
    draw_form(ctx, d);
    ImGui::EndChild();
    clicked = files::dialog_footer(ctx.locale.get("dialog_heightmap.import").str(), ctx.locale.get("dialog.cancel").str(), valid);
    ImGui::EndChild();
    draw_preview_split(
        d.split, [&](float w, float h) { draw_pane(ctx, host, d, state.world_read, picture, w, h); }, avail, body_h, column);
  }
  ImGui::End();
  answer(state, ctx, clicked.confirm && valid, clicked.cancel || !open);
  if (!state.dialog) {
    host.textures().release(HeightmapPreview::kTextureName);
    state.world_read.reset();
  }
}

namespace {

// The map's preview for the zone canvas: a dense map's read at once; a paged map's read on a worker,
// since it reads every tile, and taken in once read (read here after all should the worker fail).
// Whether the preview is there.
bool read_world_preview(const AppContext& ctx, HeightmapImportDialog& d, std::optional<PreviewRead>& world_read) {
  if (!ctx.project->is_paged()) {
    d.world_preview = WorldEditPreview::sample(*ctx.project);
  } else if (!world_read) {
    world_read = PreviewRead::start(ctx.project);
  } else if (world_read->done()) {
    std::optional<WorldEditPreview> read = world_read->take("heightmap import");
    world_read.reset();
    d.world_preview = read ? std::move(*read) : WorldEditPreview::sample(*ctx.project);
  }
  return d.world_preview.has_value();
}

void draw_pane(const AppContext& ctx, AppHost& host, HeightmapImportDialog& d, std::optional<PreviewRead>& world_read,
               const std::optional<render::UiTexture>& picture, float width, float height) {
  if (d.in_zone && ctx.project) {
    if (!d.world_preview && !read_world_preview(ctx, d, world_read)) {
      // The pane waits for a paged map's samples; the settings beside it stay live.
      const ImVec2 p0 = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
      files::shadowed_label(ImGui::GetWindowDrawList(), ImVec2(p0.x + width * 0.5f, p0.y + height * 0.5f),
                            ctx.locale.get("dialog_edit_world.reading_map").str());
      return;
    }
    const uint64_t key = preview_key(0, ctx.project->min_height, ctx.project->max_height, d.sea_level);
    Result<render::UiTexture> world = d.world_preview->texture_for(host.textures(), key);
    if (world) {
      files::heightmap_zone_canvas(d, *world, picture, ctx.project->width, ctx.project->depth, width, height);
      return;
    }
    core::log::info("[heightmap import] map texture refused: " + world.error().to_string());
  }
  if (d.tiles) {
    files::tiles_canvas(d, picture, width, height);
    return;
  }
  if (!picture || !d.heightmap) return;
  const float pw = static_cast<float>(std::max<size_t>(d.heightmap->width, 1));
  const float ph = static_cast<float>(std::max<size_t>(d.heightmap->height, 1));
  const float s = std::min(width / pw, height / ph);
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(p0.x + (width - pw * s) * 0.5f, p0.y + (height - ph * s) * 0.5f));
  ImGui::Image(reinterpret_cast<ImTextureID>(picture->id), ImVec2(pw * s, ph * s));
}

}  // namespace

void answer(HeightmapImportState& state, AppContext& ctx, bool import, bool cancel) {
  if (!state.dialog || (!import && !cancel)) return;
  HeightmapImportDialog d = std::move(*state.dialog);
  state.dialog.reset();
  state.world_read.reset();
  if (import && d.heights_valid() && d.pixel_heights_valid()) start_job(ctx, std::move(d));
}

// ---- form ---------------------------------------------------------------------------------------

namespace {

void draw_form(const AppContext& ctx, HeightmapImportDialog& d) {
  const DecodedHeightmap& pic = *d.heightmap;
  const auto text = [&](const char* key) { return ctx.locale.get(key).str(); };
  const std::string range_top = std::to_string(65535 / std::max<uint16_t>(pic.quantum, 1));

  ImGui::TextUnformatted((text("dialog_heightmap.image_dim") + " " + std::to_string(pic.width) + " x " +
                          std::to_string(pic.height))
                             .c_str());
  ImGui::SameLine(0.0f, 12.0f);
  ImGui::TextUnformatted((text("dialog_heightmap.pixel_range") + " " + std::to_string(pic.min) + " .. " +
                          std::to_string(pic.max))
                             .c_str());
  if (d.tiles) draw_tile_rows(ctx, d);

  int16_t bound = d.min_height;
  if (widgets::input_row(text("dialog_heightmap.world_min"), kControlWidth,
                         [&] { return bound_combo("##world_min", bound, files::kMinBounds); })) {
    d.choose_min_height(bound);
  }
  bound = d.max_height;
  if (widgets::input_row(text("dialog_heightmap.world_max"), kControlWidth,
                         [&] { return bound_combo("##world_max", bound, files::kMaxBounds); })) {
    d.choose_max_height(bound);
  }
  if (!d.heights_valid()) error_line(text("dialog_heightmap.err_order"));

  const int16_t lo16 = std::numeric_limits<int16_t>::min(), hi16 = std::numeric_limits<int16_t>::max();
  const auto pixel_row = [&](const std::string& label, const char* id, int16_t& value) {
    widgets::input_row(label, kControlWidth, [&] {
      return widgets::named_item(ImGui::DragScalar(id, ImGuiDataType_S16, &value, 1.0f, &lo16, &hi16), label);
    });
  };
  pixel_row(d.full_range ? ctx.locale.getf("dialog_heightmap.value", {"0"})
                         : ctx.locale.getf("dialog_heightmap.darkest_pixel", {std::to_string(pic.min)}),
            "##pixel_min", d.pixel_min_height);
  pixel_row(d.full_range ? ctx.locale.getf("dialog_heightmap.value", {range_top})
                         : ctx.locale.getf("dialog_heightmap.brightest_pixel", {std::to_string(pic.max)}),
            "##pixel_max", d.pixel_max_height);
  if (!d.pixel_heights_valid()) error_line(text("dialog_heightmap.err_order"));

  d.clamp_sea_level();
  widgets::input_row(text("dialog.sea_level"), kControlWidth, [&] {
    int sea = d.sea_level;
    const bool changed = ImGui::SliderInt("##sea_level", &sea, d.min_height, std::max(d.max_height, d.min_height));
    if (changed) d.sea_level = static_cast<int16_t>(sea);
    return changed;
  });
  const std::string full_range = ctx.locale.getf("dialog_heightmap.full_range", {range_top});
  widgets::named_item(ImGui::Checkbox(full_range.c_str(), &d.full_range), full_range);
  ImGui::Checkbox(text("dialog_heightmap.in_zone").c_str(), &d.in_zone);
  if (d.in_zone) {
    widgets::input_row(text("dialog_heightmap.zone_x"), kControlWidth,
                       [&] { return ImGui::DragScalar("##zone_x", ImGuiDataType_S64, &d.zone_x, 16.0f); });
    widgets::input_row(text("dialog_heightmap.zone_z"), kControlWidth,
                       [&] { return ImGui::DragScalar("##zone_z", ImGuiDataType_S64, &d.zone_z, 16.0f); });
    const uint64_t one = 1, most = 65536;
    widgets::input_row(text("dialog.width"), kControlWidth, [&] {
      return ImGui::DragScalar("##zone_w", ImGuiDataType_U64, &d.zone_width, 16.0f, &one, &most);
    });
    widgets::input_row(text("dialog.length"), kControlWidth, [&] {
      return ImGui::DragScalar("##zone_l", ImGuiDataType_U64, &d.zone_length, 16.0f, &one, &most);
    });
    d.zone_width = std::clamp(d.zone_width, one, most);
    d.zone_length = std::clamp(d.zone_length, one, most);
    if (ImGui::Button(text("dialog_heightmap.image_size").c_str())) {
      d.zone_width = pic.width;
      d.zone_length = pic.height;
    }
  } else if (ctx.project) {
    const std::string label = ctx.locale.getf("dialog_heightmap.resize_project",
                                    {std::to_string(ctx.project->width), std::to_string(ctx.project->depth),
                                     std::to_string(pic.width), std::to_string(pic.height)});
    ImGui::Checkbox(label.c_str(), &d.resize_project);
  }
}

void draw_tile_rows(const AppContext& ctx, HeightmapImportDialog& d) {
  TileSet& t = *d.tiles;
  const auto [columns, rows] = t.grid();
  ImGui::TextUnformatted(ctx.locale
                             .getf("dialog_heightmap.tiles_info",
                                   {std::to_string(t.tiles.size()), std::to_string(columns), std::to_string(rows)})
                             .c_str());
  bool changed = false;
  const uint64_t zero = 0, most = t.max_overlap();
  uint64_t overlap = t.overlap;
  if (widgets::input_row(ctx.locale.get("dialog_heightmap.tiles_overlap").str(), kControlWidth, [&] {
        return ImGui::DragScalar("##tiles_overlap", ImGuiDataType_U64, &overlap, 1.0f, &zero, &most);
      })) {
    t.overlap = static_cast<size_t>(std::min(overlap, most));
    changed = true;
  }
  if (ImGui::Button(ctx.locale.get("dialog_heightmap.tiles_flip_x").str().c_str())) {
    t.flip_x();
    changed = true;
  }
  ImGui::SameLine();
  if (ImGui::Button(ctx.locale.get("dialog_heightmap.tiles_flip_y").str().c_str())) {
    t.flip_y();
    changed = true;
  }
  ImGui::SameLine();
  if (ImGui::Button(ctx.locale.get("dialog_heightmap.tiles_auto").str().c_str())) {
    t.auto_layout();
    changed = true;
  }
  ImGui::TextUnformatted(ctx.locale.get("dialog_heightmap.tiles_hint").str().c_str());
  if (changed) d.reassemble();
}

}  // namespace

// ---- job start ----------------------------------------------------------------------------------

void start_job(AppContext& ctx, HeightmapImportDialog d) {
  if (!ctx.project || !d.heightmap || !ctx.before_project_job()) return;
  HeightmapImportPlan plan = plan_heightmap_import(d, ctx.project->width, ctx.project->depth);
  if (Status fits = check_heightmap_import(plan, ctx.services->ram_status()); !fits) {
    if (fits.error().kind() == ErrorKind::OutOfMemory) {
      ctx.message = Message{ctx.locale.get("dialog.ram_low_title").str(), ctx.locale.get("dialog.ram_low_body").str()};
    } else {
      ctx.set_status(ctx.locale.getf("status.heightmap_import_failed", {fits.error().to_string()}));
    }
    return;
  }
  HeightmapImportJob job;
  job.zone = plan.zone;
  job.name = plan.name;
  job.total = plan.total;
  job.sea_level = d.sea_level;
  job.job = Job<io::heightmap::ImportedHeightmap>::start(
      [picture = std::move(d.heightmap), options = plan.options, total = plan.total](io::Progress& progress) {
        progress.start(total);
        return io::heightmap::resample_heightmap(*picture, options, &progress.done);
      });
  // A running import is dropped unjoined: its thread runs on detached and is never adopted.
  ctx.jobs.heightmap_import = std::move(job);
}

}  // namespace heightmap_import
}  // namespace quarrend::app

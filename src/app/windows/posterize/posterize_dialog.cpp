#include "app/windows/posterize/posterize_dialog.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/text/case.hpp"

namespace quarrend::app {

namespace {

using core::posterize::assign_pixels;
using core::posterize::kmeans;

// A texture upload the store may refuse (too large for the device): the slot stays empty then.
std::optional<render::UiTexture> upload(render::UiTextureStore& store, std::string_view name, uint32_t w, uint32_t h,
                                        const std::vector<uint8_t>& rgba, render::TextureFilter filter) {
  auto tex = store.set(name, w, h, rgba, filter);
  if (!tex) return std::nullopt;
  return *tex;
}

std::vector<uint8_t> opaque_rgba(const std::vector<PosterColor>& pixels) {
  std::vector<uint8_t> rgba(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgba[i * 4] = pixels[i][0];
    rgba[i * 4 + 1] = pixels[i][1];
    rgba[i * 4 + 2] = pixels[i][2];
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

}  // namespace

// ---- construction and reclustering ----------------------------------------------------------------

PosterizeDialog PosterizeDialog::make(PosterPicture picture, size_t k) {
  PosterizeDialog d;
  const auto [w, h] = posterize_panel::preview_size(picture.image.width, picture.image.height);
  d.preview_width = w;
  d.preview_height = h;
  d.preview_pixels = posterize_panel::sample_preview(picture.image, w, h);
  d.groups = kmeans(d.preview_pixels, k, 1);
  d.color_count = k;
  d.source_image = std::move(picture);
  return d;
}

void PosterizeDialog::refresh(render::UiTextureStore& store) {
  pixel_groups = assign_pixels(preview_pixels, groups);
  if (!original_tex) {
    original_tex = upload(store, kOriginalTex, preview_width, preview_height, opaque_rgba(preview_pixels),
                          render::TextureFilter::Linear);
  }
  std::vector<PosterColor> result(preview_pixels.size());
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = pixel_groups[i] < groups.size() ? groups[pixel_groups[i]].color : preview_pixels[i];
  }
  result_tex = upload(store, kResultTex, preview_width, preview_height, opaque_rgba(result),
                      render::TextureFilter::Linear);
  // Also an overlay a replaced dialog left under the same name.
  store.release(kOverlayTex);
  overlay_tex.reset();
  dirty = false;
}

void PosterizeDialog::recompute_keep_locks() {
  picking_row.reset();
  struct Kept {
    PosterColor color;
    std::optional<size_t> material;
    bool smooth;
  };
  std::vector<Kept> kept;
  std::vector<PosterColor> locked;
  for (const ColorGroup& g : groups) {
    if (!g.locked) continue;
    kept.push_back({g.color, g.material, g.smooth});
    locked.push_back(g.color);
  }
  std::vector<ColorGroup> clustered = kmeans(preview_pixels, color_count, seed, locked);
  for (ColorGroup& g : clustered) {
    if (!g.locked) continue;
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.color == g.color; });
    if (it == kept.end()) continue;
    g.material = it->material;
    g.smooth = it->smooth;
  }
  groups = posterize_panel::keep_locked_rows(groups, std::move(clustered));
  dirty = true;
}

void PosterizeDialog::set_color_count(size_t k) {
  picking_row.reset();
  color_count = k;
  groups = kmeans(preview_pixels, k, seed);
  dirty = true;
}

void PosterizeDialog::new_seed(uint64_t nanos_since_epoch) {
  uint64_t x = nanos_since_epoch ^ 0x9e3779b97f4a7c15ull ^ std::rotl(seed, 17);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  x ^= x >> 31;
  seed = x % 1000000;
  recompute_keep_locks();
}

void PosterizeDialog::click_pixel(uint32_t x, uint32_t y) {
  const size_t i = size_t{y} * preview_width + x;
  if (i >= preview_pixels.size()) return;
  const std::optional<size_t> row = picking_row;
  picking_row.reset();
  if (row) {
    if (*row < groups.size()) {
      groups[*row].color = preview_pixels[i];
      groups[*row].locked = true;
    }
    recompute_keep_locks();
    return;
  }
  if (i < pixel_groups.size()) focus_row = pixel_groups[i];
}

void PosterizeDialog::unlock_row(size_t row) {
  if (row < groups.size()) groups[row].locked = false;
  recompute_keep_locks();
}

// ---- materials --------------------------------------------------------------------------------

std::optional<size_t> PosterizeDialog::intern_pending_material(size_t project_count, std::string block,
                                                               PosterColor color, std::string name) {
  for (size_t i = 0; i < pending_materials.size(); ++i) {
    const core::Material& m = pending_materials[i];
    if (m.color == core::Rgb{color[0], color[1], color[2]} && m.blocks.size() == 1 && m.blocks[0].block == block) {
      return pending_ref(i);
    }
  }
  if (project_count + pending_materials.size() >= kMaxMaterials) return std::nullopt;
  pending_materials.push_back(core::Material::solid(std::move(name), {color[0], color[1], color[2]}, std::move(block)));
  return pending_ref(pending_materials.size() - 1);
}

bool PosterizeDialog::create_material_for_row(size_t row, size_t project_count) {
  if (row >= groups.size()) return true;
  const std::string name = "Material " + std::to_string(project_count + pending_materials.size() + 1);
  const auto ref = intern_pending_material(project_count, "minecraft:stone", groups[row].color, name);
  if (!ref) return false;
  groups[row].material = *ref;
  return true;
}

bool PosterizeDialog::take_suggested_block(size_t row, size_t project_count, const std::string& id) {
  if (row >= groups.size()) return true;
  PosterColor color{160, 120, 90};
  const auto it =
      std::find_if(block_colors.begin(), block_colors.end(), [&](const BlockColor& b) { return b.first == id; });
  if (it != block_colors.end()) color = core::color::lab_to_srgb(it->second);
  const auto ref = intern_pending_material(project_count, id, color, posterize_panel::block_display_name(id));
  if (!ref) return false;
  groups[row].material = *ref;
  return true;
}

const std::vector<std::string>& PosterizeDialog::suggestions_for(const PosterColor& color) {
  auto it = suggestions.find(color);
  if (it == suggestions.end()) {
    it = suggestions.emplace(color, posterize_panel::nearest_blocks(block_colors, color, 50)).first;
  }
  return it->second;
}

std::vector<std::string> PosterizeDialog::material_names(const std::vector<core::Material>& project_materials) const {
  std::vector<std::string> names;
  names.reserve(project_materials.size() + pending_materials.size());
  for (const core::Material& m : project_materials) names.push_back(m.name);
  for (const core::Material& m : pending_materials) names.push_back(m.name);
  return names;
}

std::optional<size_t> PosterizeDialog::display_index(std::optional<size_t> ref, size_t project_count) const {
  if (!ref) return std::nullopt;
  if (!is_pending(*ref)) return *ref < project_count ? ref : std::nullopt;
  const size_t i = pending_index(*ref);
  if (i >= pending_materials.size()) return std::nullopt;
  return project_count + i;
}

size_t PosterizeDialog::ref_of_display(size_t index, size_t project_count) const {
  return index < project_count ? index : pending_ref(index - project_count);
}

bool PosterizeDialog::has_assignments() const {
  return !pending_materials.empty() ||
         std::any_of(groups.begin(), groups.end(), [](const ColorGroup& g) { return g.material.has_value(); });
}

// ---- textures ---------------------------------------------------------------------------------

std::optional<render::UiTexture> PosterizeDialog::hover_overlay_tex(render::UiTextureStore& store, size_t group,
                                                                    uint32_t cover) {
  if (group >= groups.size() || pixel_groups.empty()) return std::nullopt;
  if (overlay_tex && overlay_group == group && overlay_color == cover) return overlay_tex;
  const uint8_t r = cover & 0xff, g = (cover >> 8) & 0xff, b = (cover >> 16) & 0xff;
  std::vector<uint8_t> rgba(pixel_groups.size() * 4, 0);
  for (size_t i = 0; i < pixel_groups.size(); ++i) {
    if (pixel_groups[i] == group) continue;
    rgba[i * 4] = r;
    rgba[i * 4 + 1] = g;
    rgba[i * 4 + 2] = b;
    rgba[i * 4 + 3] = 255;
  }
  overlay_group = group;
  overlay_color = cover;
  overlay_tex = upload(store, kOverlayTex, preview_width, preview_height, rgba, render::TextureFilter::Nearest);
  return overlay_tex;
}

std::vector<std::string> PosterizeDialog::texture_names() const {
  std::vector<std::string> names;
  if (result_tex) names.emplace_back(kResultTex);
  if (original_tex) names.emplace_back(kOriginalTex);
  if (overlay_tex) names.emplace_back(kOverlayTex);
  return names;
}

// ---- helpers ----------------------------------------------------------------------------------

namespace posterize_panel {

std::pair<uint32_t, uint32_t> preview_size(uint32_t w, uint32_t h) {
  const float s = std::min(1024.0f / static_cast<float>(std::max(std::max(w, h), 1u)), 1.0f);
  const auto side = [s](uint32_t v) {
    const float scaled = std::trunc(static_cast<float>(v) * s);
    const uint32_t sat = scaled >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(std::max(scaled, 0.0f));
    return std::max(sat, 1u);
  };
  return {side(w), side(h)};
}

std::vector<PosterColor> sample_preview(const core::image::Rgba8Image& image, uint32_t w, uint32_t h) {
  std::vector<PosterColor> pixels(size_t{w} * h);
  if (image.width == 0 || image.height == 0 || image.pixels.size() < image.pixel_count() * 4) return pixels;
  for (uint32_t y = 0; y < h; ++y) {
    const uint64_t sy = std::min<uint64_t>(uint64_t{y} * image.height / h, image.height - 1);
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t sx = std::min<uint64_t>(uint64_t{x} * image.width / w, image.width - 1);
      const uint8_t* p = image.pixels.data() + (sy * image.width + sx) * 4;
      pixels[size_t{y} * w + x] = {p[0], p[1], p[2]};
    }
  }
  return pixels;
}

std::vector<ColorGroup> keep_locked_rows(const std::vector<ColorGroup>& old_rows, std::vector<ColorGroup> clustered) {
  std::vector<ColorGroup> locked, free;
  for (ColorGroup& g : clustered) (g.locked ? locked : free).push_back(std::move(g));
  std::vector<std::optional<ColorGroup>> slots(locked.size() + free.size());
  for (size_t p = 0; p < old_rows.size() && p < slots.size(); ++p) {
    if (!old_rows[p].locked) continue;
    const auto it = std::find_if(locked.begin(), locked.end(),
                                 [&](const ColorGroup& g) { return g.color == old_rows[p].color; });
    if (it == locked.end()) continue;
    slots[p] = std::move(*it);
    locked.erase(it);
  }
  size_t next_locked = 0, next_free = 0;
  std::vector<ColorGroup> rows;
  rows.reserve(slots.size());
  for (std::optional<ColorGroup>& slot : slots) {
    if (!slot) slot = next_locked < locked.size() ? std::move(locked[next_locked++]) : std::move(free[next_free++]);
    rows.push_back(std::move(*slot));
  }
  return rows;
}

std::vector<std::string> nearest_blocks(const std::vector<BlockColor>& table, const PosterColor& color, size_t n) {
  const core::color::Lab t = core::color::srgb_to_lab(color);
  std::vector<std::pair<double, size_t>> dist(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const core::color::Lab& c = table[i].second;
    dist[i] = {(c.l - t.l) * (c.l - t.l) + (c.a - t.a) * (c.a - t.a) + (c.b - t.b) * (c.b - t.b), i};
  }
  const size_t keep = std::min(n, dist.size());
  // Only the first n need order: a partial sort of the distances.
  std::partial_sort(dist.begin(), dist.begin() + static_cast<std::ptrdiff_t>(keep), dist.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ids;
  ids.reserve(keep);
  for (size_t i = 0; i < keep; ++i) ids.push_back(table[dist[i].second].first);
  return ids;
}

std::vector<std::string> nearest_blocks(const std::vector<core::BlockColor>& table, const PosterColor& color, size_t n) {
  std::vector<BlockColor> lab;
  lab.reserve(table.size());
  for (const core::BlockColor& b : table) lab.emplace_back(b.name, core::color::Lab{b.lab[0], b.lab[1], b.lab[2]});
  return nearest_blocks(lab, color, n);
}

std::optional<render::UiTexture> load_block_tex(render::UiTextureStore& store, render::BlockProvider& provider,
                                                const std::string& id) {
  const auto cell = provider.cell_for_block(id);
  if (!cell) return std::nullopt;
  auto tex = store.set("poster_blk_" + id, 16, 16, *cell, render::TextureFilter::Nearest);
  if (!tex) return std::nullopt;
  return *tex;
}

std::string block_display_name(std::string_view id) {
  id = id.substr(0, id.find('['));
  if (const size_t colon = id.find(':'); colon != std::string_view::npos) id.remove_prefix(colon + 1);
  std::string name;
  while (!id.empty()) {
    const size_t cut = id.find('_');
    const std::string_view piece = id.substr(0, cut);
    if (!piece.empty()) {
      if (!name.empty()) name += ' ';
      name += core::upper_first_unicode(piece);
    }
    if (cut == std::string_view::npos) break;
    id.remove_prefix(cut + 1);
  }
  return name;
}

}  // namespace posterize_panel

}  // namespace quarrend::app
